#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing, and
# fetches pugixml's Debian source package for the Windows build and the fuzz
# build. The Windows unit tests build GoogleTest from Debian's sources
# (googletest) and link MinGW's zlib as their checksum reference. The
# sanitizer build and the fuzz targets need clang and its runtime libraries,
# the sanitizers' and libFuzzer (libclang-rt-dev). The builds run through ccache and Ninja. The Windows
# release zip carries the copyright files of what Quorlin.exe links in:
# pugixml, the MinGW-w64 runtime (mingw-w64-x86-64-dev) and the GCC runtime
# libraries (gcc-mingw-w64-base). The fleet tests run the Ansible role
# (contrib/ansible) with Debian's ansible, which carries the ansible.windows
# collection, and check it with ansible-lint. The events file is written
# with nlohmann/json (header-only; the Windows build copies its headers, the
# release zip carries its copyright file) and the scenario harness validates
# it against its schema with python3-jsonschema, as the release check does
# the zip's bill of materials. The package step signs the release with
# osslsigncode (bookworm's 2.5 or its backport 2.9). The Linux build hashes and
# verifies package signatures with OpenSSL's libcrypto (libssl-dev); the
# scenarios make their signing keys with the openssl command; Wine's CNG
# verifies signatures through GnuTLS.
set -euo pipefail

packages=(
  cmake make g++ python3 clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev zlib1g-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64
  googletest libz-mingw-w64-dev
  mingw-w64-x86-64-dev gcc-mingw-w64-base
  iproute2 dpkg-dev xz-utils
  clang libclang-rt-dev
  ccache ninja-build
  ansible ansible-lint
  nlohmann-json3-dev python3-jsonschema osslsigncode
  libssl-dev openssl libgnutls30
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source entries mirroring the machine's own binary ones, for `apt-get source`.
src_list=/etc/apt/sources.list.d/quorlin-src.sources
need_update=0
if [ ! -f "$src_list" ]; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$src_list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' | as_root tee /etc/apt/sources.list.d/quorlin-src.list >/dev/null
    as_root touch "$src_list"
  fi
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  as_root apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# pugixml for the Windows and the fuzz build, outside the tree. The files
# compiled must be those whose hashes scripts/pugixml.sha256 records (Debian's
# 1.13-0.2): a cached copy that differs is fetched again, a fetched one that
# differs stops the setup.
cache="${HOME}/.cache/quorlin/pugixml"
pins="$(cd "$(dirname "$0")" && pwd)/pugixml.sha256"
pinned() {
  [ -f "$cache/src/pugixml.cpp" ] && (cd "$cache/src" && sha256sum --quiet --strict -c "$pins" >/dev/null 2>&1)
}
if ! pinned; then
  rm -rf "$cache"
  mkdir -p "$cache/fetch"
  (cd "$cache/fetch" && apt-get source -qq pugixml >/dev/null 2>&1)
  dir=$(find "$cache/fetch" -maxdepth 1 -mindepth 1 -type d -name 'pugixml-*' | head -n 1)
  [ -n "$dir" ] && [ -f "$dir/src/pugixml.cpp" ] || { echo "setup: apt-get source pugixml failed" >&2; exit 1; }
  mv "$dir/src" "$cache/src"
  rm -rf "$cache/fetch"
  if ! pinned; then
    mv "$cache/src" "$cache/rejected"
    echo "setup: the pugixml source fetched (${dir##*/}) is not the one recorded in" >&2
    echo "scripts/pugixml.sha256; the files that differ:" >&2
    (cd "$cache/rejected" && sha256sum -c "$pins" 2>&1 | grep -v ': OK$') >&2 || true
    echo "Nothing will be built from it (kept in $cache/rejected). If Debian's" >&2
    echo "source changed, review it, and record it in scripts/pugixml.sha256 with" >&2
    echo "  (cd $cache/rejected && sha256sum $(cut -d' ' -f3 "$pins" | tr '\n' ' '| sed 's/ $//'))" >&2
    exit 1
  fi
fi
