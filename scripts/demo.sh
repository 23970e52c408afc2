#!/usr/bin/env bash
# Builds the program and the simulated lab, then runs the program on the demo
# machine (examples/demo) in build/demo-run/, a copy of it made afresh on
# every run: the interactive upgrade (the keyboard answers its prompts)
# followed by the configuration display (-c) that shows what it wrote, or the
# program with the arguments given.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/setup.sh"
cd "$root"
echo "== building the program and the lab (preset linux-debug); the first build takes several minutes"
cmake --preset linux-debug >/dev/null
# Only what the demo runs, with the build's own progress lines; the lines of
# targets already built are left out.
cmake --build --preset linux-debug -j "$(nproc 2>/dev/null || echo 2)" \
  --target quorlin zorvi_sim torvel marnel qnvimg 2>&1 |
  sed -u -E '/Built target|Consolidate compiler generated|Scanning dependencies/d'

bin="$root/build/linux-debug/bin"
# One folder for every run, emptied first, so that each run starts from the
# machine as described and nothing is left elsewhere.
demo="$root/build/demo-run"
rm -rf "$demo"
mkdir -p "$demo"
cp -r "$root/examples/demo/." "$demo/"
cp "$bin/torvel" "$bin/marnel" "$demo/"
# The memory images and the package's image files are built from their
# readable descriptions (examples/demo/README.md).
for description in "$demo"/*.nvimg; do
  "$bin/qnvimg" "$description" "${description%.nvimg}.bin" >/dev/null
done
(cd "$demo" && python3 make_package_images.py)
mkdir -p "$demo/drive"
echo "== demo machine: $demo"
echo

cd "$demo"
export QUORLIN_SYSTEM_DRIVE="$demo/drive"
export ZORVI_SIM_LAB="$demo/lab.ini"
export ZORVI_SIM_JOURNAL="$demo/journal"
set +e
if [ $# -gt 0 ]; then
  "$bin/quorlin" "$@"
  code=$?
  echo "exit code: $code"
else
  "$bin/quorlin"
  code=$?
  echo "exit code: $code"
  echo
  echo "== the adapters after the upgrade (-c)"
  "$bin/quorlin" -c </dev/null
  echo "exit code: $?"
fi
set -e
echo
echo "log:     $demo/drive/mlwsystem/log/Quorlin.log"
echo "backups: $demo/drive/mlwsystem/nicfwbackup/"
if [ -f "$demo/journal" ]; then
  echo "tool runs (the lab's journal): $demo/journal"
fi
