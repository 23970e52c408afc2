#!/usr/bin/env bash
# Makes a fresh Wine prefix and keeps one wineserver for the whole test run
# (start), or stops that server (stop).
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
case "$action" in
  start)
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i >/dev/null 2>&1
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
