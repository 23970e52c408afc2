#!/usr/bin/env bash
# Builds the program and the simulated lab, then runs the program's main job
# on the demo machine in a fresh temporary copy of it. Arguments, if any, are
# passed to the program instead of the default.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/setup.sh"
cmake --preset linux-debug -S "$root" >/dev/null
cmake --build --preset linux-debug -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

bin="$root/build/linux-debug/bin"
demo=$(mktemp -d /tmp/quorlin-demo.XXXXXX)
if [ -d "$root/examples/demo" ]; then
  cp -r "$root/examples/demo/." "$demo/"
  cp "$bin/torvel" "$bin/marnel" "$demo/"
fi
mkdir -p "$demo/drive"
echo "demo machine: $demo"

cd "$demo"
export QUORLIN_SYSTEM_DRIVE="$demo/drive"
export ZORVI_SIM_LAB="$demo/lab.ini"
export ZORVI_SIM_JOURNAL="$demo/journal"
if [ $# -gt 0 ]; then
  args=("$@")
elif [ -f "$demo/lab.ini" ]; then
  args=(-c)
else
  args=(-h)
fi
set +e
"$bin/quorlin" "${args[@]}"
code=$?
set -e
echo "exit code: $code"
echo "log: $demo/drive/mlwsystem/log/Quorlin.log"
