#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources, builds
# the three presets and runs every test: the unit and scenario tests of each
# build, the Windows build's under Wine. Then builds the fuzz targets
# (linux-fuzz), replays their corpora and runs each for a short fixed time;
# any finding fails the run. Between them, the Windows release zip is built,
# run under Wine and built a second time to compare (scripts/release_check.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
status=0

# Every tracked C++ file must be as clang-format writes it; one that is not
# fails the run, after the builds and tests have still run.
echo "== clang-format"
if ! sources=$(git ls-files '*.cpp' '*.h') || [ -z "$sources" ]; then
  echo "clang-format: no tracked C++ files listed by git" >&2
  status=1
elif ! printf '%s\n' "$sources" | xargs -d '\n' clang-format --dry-run -Werror; then
  echo "clang-format: the files above are not formatted (clang-format -i FILE)" >&2
  status=1
fi

for preset in linux-debug linux-asan windows; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The sanitizer build's fault sweeps (tests/sweep) write their tables here.
  rm -f "build/$preset"/sweep_*.md
  ctest --preset "$preset" -j "$jobs" || status=1
  for table in "build/$preset"/sweep_*.md; do
    if [ -f "$table" ]; then cat "$table"; fi
  done
done

# The Windows release zip, run under Wine and built twice (its own script,
# which prints its two stages and their times).
bash scripts/release_check.sh || status=1

echo "== linux-fuzz"
cmake --preset linux-fuzz -DQUORLIN_FUZZ_SECONDS=30 >/dev/null
cmake --build --preset linux-fuzz -j "$jobs"
ctest --preset linux-fuzz -j "$jobs" || status=1
exit $status
