#!/usr/bin/env bash
# run_fuzzer.sh FUZZER CORPUS SECONDS RUN_FOLDER
#
# Replays every input of CORPUS, then fuzzes from it for SECONDS. The inputs
# it finds go to RUN_FOLDER/new, never into the tree; a finding (crash, leak,
# timeout, memory limit, broken property) is saved as RUN_FOLDER/finding-*
# and fails the run.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3 run=$4

rm -rf "$run"
mkdir -p "$run/new"
# Each input on its own first: a finding names the file of the tree.
"$fuzzer" -runs=0 -artifact_prefix="$run/finding-" "$corpus"
if [ "$seconds" -gt 0 ]; then
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$run/finding-" -print_final_stats=1 "$run/new" "$corpus"
fi
