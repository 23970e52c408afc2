#!/usr/bin/env bash
# The Wine prefixes of one Windows test run. Each test runs in a slot of its
# own prefix (drive C: holds the log folder, the registry the connection
# names), so tests run side by side; every slot is a copy of one template
# prefix made once, and keeps one wineserver for the whole run.
#
#   wine_prefix.sh start BASE SLOTS      fresh template, SLOTS copies, servers up
#   wine_prefix.sh stop BASE             servers down; the retry list (below)
#   wine_prefix.sh run BASE NAME CMD...  CMD in the slot CTest gave the test
#                                        (resource group "wine"), else in the
#                                        first free one, with one retry
#   wine_prefix.sh retries BASE          the retry list alone
#
# Wine 8 on a busy machine now and then fails to start a process or leaks a
# hidden console's text, so a failing test runs once more. Every test that
# needed it is listed at the end of the run (stop, retries) by name with its
# first attempt's output; more than QUORLIN_WINE_RETRY_LIMIT (3) such tests
# fail the run, since then the program, not Wine, is the likelier cause.
set -euo pipefail
action=$1
base=$2
export WINEDEBUG=-all
# Wine's input and USB device drivers poll the host for devices in every
# prefix, all the run long, and the prefix's first start offers to install
# .NET and a browser engine: none of it is for a console program, and the
# drivers took a tenth of the Windows tests' processor time.
export WINEDLLOVERRIDES="winebus.sys=d;wineusb.sys=d;winehid.sys=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
retries="$base/retries"
limit=${QUORLIN_WINE_RETRY_LIMIT:-3}

server() { # server start|stop PREFIX
  if [ "$1" = start ]; then
    WINEPREFIX=$2 wineserver -p </dev/null >/dev/null 2>&1
  else
    WINEPREFIX=$2 wineserver -k >/dev/null 2>&1 || true
  fi
}

# copy TEMPLATE SLOT: drive C:'s windows folder (most of the prefix's
# 700 MB: the system's libraries, which no test writes) linked, the rest (the
# registry, which the server replaces when it saves it, the users' folders)
# copied.
copy() {
  local entry
  mkdir -p "$2/drive_c"
  for entry in "$1"/* "$1"/.update-timestamp; do
    [ "${entry##*/}" = drive_c ] || cp -a "$entry" "$2/"
  done
  for entry in "$1"/drive_c/*; do
    if [ "${entry##*/}" = windows ]; then
      cp -al "$entry" "$2/drive_c/"
    else
      cp -a "$entry" "$2/drive_c/"
    fi
  done
}

list_retries() {
  local count=0 record
  for record in "$retries"/*; do
    [ -f "$record" ] || continue
    count=$((count + 1))
  done
  if [ $count -eq 0 ]; then
    echo "Windows tests run twice: none"
    return 0
  fi
  echo "Windows tests run twice (failed once, then passed or failed again): $count"
  for record in "$retries"/*; do
    [ -f "$record" ] && echo "  ${record##*/}"
  done
  for record in "$retries"/*; do
    [ -f "$record" ] || continue
    echo "--- ${record##*/}: the first attempt's output (its end)"
    cat "$record"
  done
  if [ $count -gt "$limit" ]; then
    echo "more than $limit Windows tests needed a second run: failing the run" >&2
    return 1
  fi
}

case "$action" in
  start)
    slots=$3
    for prefix in "$base"/slot-*/ "$base/template/"; do
      [ -d "$prefix" ] && server stop "${prefix%/}"
    done
    rm -rf "$base"
    mkdir -p "$base/template" "$retries"
    WINEPREFIX="$base/template" wineboot -i >/dev/null 2>&1
    # Wait for the template's server to write the registry, then copy it.
    server stop "$base/template"
    for slot in $(seq 1 "$slots"); do
      copy "$base/template" "$base/slot-$slot"
      server start "$base/slot-$slot"
    done
    # Each slot's session (services, devices) started now, side by side,
    # rather than by its first test, which could take longer than a test may.
    for slot in $(seq 1 "$slots"); do
      WINEPREFIX="$base/slot-$slot" wineboot </dev/null >/dev/null 2>&1 &
    done
    wait
    ;;
  stop)
    for prefix in "$base"/slot-*/; do
      [ -d "$prefix" ] && server stop "${prefix%/}"
    done
    list_retries
    ;;
  retries)
    list_retries
    ;;
  run)
    name=$3
    shift 3
    # CTest's resource allocation names the slot: "id:2,slots:1".
    slot=${CTEST_RESOURCE_GROUP_0_WINE:-}
    slot=${slot#id:}
    slot=${slot%%,*}
    if [ -z "$slot" ]; then
      # No allocation (ctest without the preset's resource file): the first
      # free slot, held by a lock the test's processes inherit.
      for dir in "$base"/slot-*/; do
        dir=${dir%/}
        exec 9>"$dir.lock"
        if flock -n 9; then
          slot=${dir##*/slot-}
          break
        fi
      done
      if [ -z "$slot" ]; then
        exec 9>"$base/slot-1.lock"
        flock 9
        slot=1
      fi
    fi
    export WINEPREFIX="$base/slot-$slot"
    first=$(mktemp)
    trap 'rm -f "$first"' EXIT
    code=0
    "$@" >"$first" 2>&1 || code=$?
    cat "$first"
    # 77: skipped, as the harness reports a scenario not for this target.
    if [ $code -eq 0 ] || [ $code -eq 77 ]; then exit $code; fi
    mkdir -p "$retries"
    { echo "(exit code $code)"; tail -n 60 "$first"; } >"$retries/$name"
    echo "== $name failed (exit code $code); it runs once more and is listed at the end"
    code=0
    "$@" || code=$?
    exit $code
    ;;
  *)
    echo "usage: wine_prefix.sh start|stop|run|retries BASE ..." >&2
    exit 2
    ;;
esac
