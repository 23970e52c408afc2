#!/usr/bin/env bash
# run_fuzzer.sh FUZZER CORPUS RUN_FOLDER [OPTION...]
#
# Replays every input of CORPUS, then, given libFuzzer options (the test's
# fixed -seed= and -runs=, or a -max_total_time= of scripts/fuzz.sh), fuzzes
# from it. The inputs it finds go to RUN_FOLDER/new, never into the tree; a
# finding (crash, leak, timeout, memory limit, broken property) is saved as
# RUN_FOLDER/finding-* and fails the run.
set -euo pipefail
fuzzer=$1 corpus=$2 run=$3
shift 3

rm -rf "$run"
mkdir -p "$run/new"
# Each input on its own first: a finding names the file of the tree.
"$fuzzer" -runs=0 -artifact_prefix="$run/finding-" "$corpus"
if [ $# -gt 0 ]; then
  "$fuzzer" "$@" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$run/finding-" -print_final_stats=1 "$run/new" "$corpus"
fi
