#!/usr/bin/env bash
# bash scripts/test.sh           what CI runs: every check
# bash scripts/test.sh --quick   while developing: the linux-debug build and
#                                all its unit and scenario tests (not the
#                                fleet's Ansible runs)
#
# The full run installs what is missing, checks the formatting of the C++
# sources, builds the presets linux-debug, linux-asan, windows and linux-fuzz
# and runs their tests:
#   linux-debug   what only a build without the sanitizers shows (label
#                 "unsanitized": the library found through the RUNPATH, the
#                 scenarios racing the program's timing); its unit tests are
#                 not built here (--quick builds and runs them);
#   fleet         the Ansible role (contrib/ansible) on local hosts running
#                 the linux-debug build (label "fleet");
#   linux-asan    (clang) every unit and scenario test; its fault sweeps (label
#                 "sweep") run beside the Windows tests, whose Wine waits
#                 leave the processors idle;
#   windows       every unit and scenario test under Wine, side by side in
#                 Wine prefixes of their own; a failing one runs once more
#                 and is listed at the end, more than three fail the run;
#   linux-fuzz    each corpus replayed, then a fixed number of runs from a
#                 fixed seed (longer random fuzzing: scripts/fuzz.sh).
# Before the fuzz tests, the Windows release zip is built, signed with a
# throwaway certificate, checked, run under Wine and built a second time in
# another folder to compare (scripts/release_check.sh).
# Compilers run through ccache when it is installed. Each stage's time is
# printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  --quick) quick=1 ;;
  "") ;;
  *)
    echo "usage: bash scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac

# The tests' Python is Debian's, which setup.sh installs, not a version
# manager's shim earlier on PATH: that would cost a start-up of its own for
# each of the thousand or so harness runs.
export PATH="/usr/bin:$PATH"
jobs=$(nproc 2>/dev/null || echo 2)
status=0
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # Its hash from the compiler's own list of headers rather than a run of the
  # preprocessor first: a miss, every file of a fresh clone, then costs no
  # more than the compile.
  export CCACHE_DEPEND=1
fi

# Each stage's wall time, and the processor time it took (this shell's and
# its finished children's, in /proc), which a busy machine hardly changes.
timings=()
stage_name=""
stage_start=0
stage_cpu=0
cpu_ticks() {
  local stat
  stat=$(cat /proc/$$/stat)
  set -- ${stat##*) }
  echo $((${12} + ${13} + ${14} + ${15}))
}
begin() {
  stage_name=$1
  stage_start=$(date +%s)
  stage_cpu=$(cpu_ticks)
  echo "== $stage_name"
}
end() {
  timings+=("$(printf '%-34s %5ss %6ss' "$stage_name" $(($(date +%s) - stage_start)) \
    $((($(cpu_ticks) - stage_cpu) / $(getconf CLK_TCK))))")
}
show_timings() {
  echo "== stage times: wall, processor (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '%s\n' "${timings[@]}"
}

configure() {
  # A build folder of another generator (an older checkout's Makefiles) is
  # made again.
  local cache="build/$1/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$cache"; then
    rm -rf "build/$1"
  fi
  cmake --preset "$1" >/dev/null
}
build() { # build PRESET [TARGET]
  begin "build $1"
  configure "$1"
  cmake --build --preset "$1" -j "$jobs" ${2:+--target "$2"}
  end
}
print_sweep_tables() {
  for table in build/linux-asan/sweep_*.md; do
    if [ -f "$table" ]; then cat "$table"; fi
  done
}

begin setup
bash scripts/setup.sh
end

if [ $quick -eq 1 ]; then
  build linux-debug
  begin "test linux-debug"
  ctest --preset linux-debug -j "$jobs" -LE fleet || status=1
  end
  show_timings
  exit $status
fi

# Every tracked C++ file must be as clang-format writes it; one that is not
# fails the run, after the builds and tests have still run.
begin clang-format
if ! sources=$(git ls-files '*.cpp' '*.h') || [ -z "$sources" ]; then
  echo "clang-format: no tracked C++ files listed by git" >&2
  status=1
elif ! printf '%s\n' "$sources" | xargs -d '\n' clang-format --dry-run -Werror; then
  echo "clang-format: the files above are not formatted (clang-format -i FILE)" >&2
  status=1
fi
end

# linux-debug runs only its "unsanitized" tests and the fleet's here: its unit
# tests are compiled and run by linux-asan and windows instead.
build linux-debug all_but_unit_tests
for preset in linux-asan windows linux-fuzz; do
  build "$preset"
done

begin "test linux-debug (unsanitized)"
ctest --preset linux-debug -j "$jobs" -L unsanitized || status=1
end

begin "test fleet (Ansible, linux-debug)"
ctest --preset linux-debug -j "$jobs" -L fleet || status=1
end

begin "test linux-asan"
ctest --preset linux-asan -j "$jobs" -LE sweep || status=1
end

# The sweeps keep two processors busy; the Wine tests mostly wait for Wine.
begin "test windows + linux-asan sweeps"
rm -f build/linux-asan/sweep_*.md
ctest --preset linux-asan -j "$jobs" -L sweep >build/linux-asan/sweeps.out 2>&1 &
sweeps=$!
trap 'kill "$sweeps" 2>/dev/null || true' EXIT
ctest --preset windows || status=1
bash tests/harness/wine_prefix.sh retries build/windows/wineprefix || status=1
wait $sweeps || status=1
trap - EXIT
cat build/linux-asan/sweeps.out
print_sweep_tables
end

# The Windows release: the zip built unsigned and signed, checked, unpacked
# and run under Wine, then a second build of it in another folder compared
# byte for byte.
begin "windows release zip"
bash scripts/release_check.sh zip || status=1
end
begin "windows release second build"
bash scripts/release_check.sh rebuild || status=1
end

begin "test linux-fuzz"
ctest --preset linux-fuzz -j "$jobs" || status=1
end

show_timings
exit $status
