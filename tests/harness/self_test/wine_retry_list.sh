#!/usr/bin/env bash
# The Windows retry and its list, without Wine: tests that fail once are run
# once more, pass and are listed; one to three pass the run, four fail it; a
# test failing twice fails itself; a skip is no failure.
# wine_retry_list.sh PATH/wine_prefix.sh
set -euo pipefail
script=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unset QUORLIN_WINE_RETRY_LIMIT
problems=0
problem() {
  echo "FAILED: $*"
  problems=$((problems + 1))
}

# One base with two slots, as `start` leaves them (no Wine: the slots' folders
# and the retry folder only).
fresh() {
  rm -rf "$tmp/base"
  mkdir -p "$tmp/base/slot-1" "$tmp/base/slot-2" "$tmp/base/retries"
}
# A test that fails on its first run only, saying so.
fails_once() {
  echo "bash -c 'if [ -e $tmp/ran-$1 ]; then echo second; else touch $tmp/ran-$1; echo first; exit 3; fi'"
}
run() { # run NAME COMMAND: the wrapper's exit code
  local code=0
  bash "$script" run "$tmp/base" "$@" >"$tmp/out-$1" 2>&1 || code=$?
  echo $code
}

fresh
[ "$(run steady true)" = 0 ] || problem "a passing test does not pass"
[ "$(run skipped bash -c 'exit 77')" = 77 ] || problem "a skipped test is not reported skipped"
[ "$(run twice false)" = 1 ] || problem "a test failing twice does not fail"
[ "$(run once bash -c "$(fails_once once)")" = 0 ] || problem "a test failing once does not pass"
grep -q '^first$' "$tmp/out-once" && grep -q '^second$' "$tmp/out-once" ||
  problem "a retried test's output lacks one of its runs"
CTEST_RESOURCE_GROUP_0_WINE=id:2,slots:1 bash "$script" run "$tmp/base" slot \
  bash -c 'echo "$WINEPREFIX"' >"$tmp/out-slot"
[ "$(cat "$tmp/out-slot")" = "$tmp/base/slot-2" ] || problem "CTest's slot is not the prefix"
bash "$script" stop "$tmp/base" >"$tmp/list" 2>&1 || problem "two retried tests fail the run"
grep -qx '  once' "$tmp/list" && grep -qx '  twice' "$tmp/list" ||
  problem "the retried tests are not listed by name"
grep -q 'steady\|skipped' "$tmp/list" && problem "a test run once is listed"
grep -q '^first$' "$tmp/list" || problem "the list lacks the first attempt's output"

fresh
rm -f "$tmp"/ran-*
for name in a b c; do run "$name" bash -c "$(fails_once "$name")" >/dev/null; done
bash "$script" retries "$tmp/base" >"$tmp/list" 2>&1 || problem "three retried tests fail the run"
run d bash -c "$(fails_once d)" >/dev/null
if bash "$script" retries "$tmp/base" >"$tmp/list" 2>&1; then
  problem "four retried tests pass the run"
fi
grep -q 'more than 3 Windows tests' "$tmp/list" || problem "the failure does not say why"

fresh
bash "$script" stop "$tmp/base" | grep -q 'run twice: none' || problem "an empty list is not said"

if [ $problems -gt 0 ]; then exit 1; fi
echo "retry list: all cases as expected"
