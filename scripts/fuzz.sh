#!/usr/bin/env bash
# Longer fuzzing than the test command's, from random seeds:
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     each target SECONDS (600)
#   bash scripts/fuzz.sh --merge [TARGET...]       keep what the last run found
#
# Builds the linux-fuzz preset, replays each target's corpus, then fuzzes it
# for SECONDS, two targets at a time; the targets are the names of
# fuzz/corpus/ (all by default). A finding is saved as
# build/linux-fuzz/runs/TARGET/finding-* and fails the command. --merge adds
# to fuzz/corpus/TARGET those of the last run's new inputs that reach code
# its corpus does not, for a commit; a finding goes there by hand once fixed,
# named for what it found (fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

merge=0
seconds=600
if [ "${1:-}" = --merge ]; then
  merge=1
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do
    dir=${dir%/}
    targets+=("${dir##*/}")
  done
fi
for target in "${targets[@]}"; do
  [ -d "fuzz/corpus/$target" ] || { echo "fuzz.sh: no target $target (fuzz/corpus/)" >&2; exit 2; }
done

bash scripts/setup.sh
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz

runs=build/linux-fuzz/runs
mkdir -p "$runs"
if [ $merge -eq 1 ]; then
  for target in "${targets[@]}"; do
    if [ -d "$runs/$target/new" ]; then
      "build/linux-fuzz/bin/fuzz_$target" -merge=1 "fuzz/corpus/$target" "$runs/$target/new"
    fi
  done
  git status --short fuzz/corpus
  exit 0
fi

status=0
printf '%s\n' "${targets[@]}" | xargs -P 2 -I{} sh -c \
  'fuzz/run_fuzzer.sh build/linux-fuzz/bin/fuzz_{} fuzz/corpus/{} '"$runs"'/{} -max_total_time='"$seconds"' >'"$runs"'/{}.log 2>&1 \
   && echo "fuzz.sh: {}: nothing found" || { echo "fuzz.sh: {}: FINDING, see '"$runs"'/{}.log"; exit 1; }' || status=1
exit $status
