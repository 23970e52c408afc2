#!/usr/bin/env bash
# The Windows release, in two timed stages:
#   1. the zip built unsigned (`--target package` of the windows preset) and
#      its contents checked; then a throwaway RSA code-signing certificate
#      made with openssl, the zip built signed with it and checked: the
#      signature verified against that certificate, the manifest read back,
#      the bill of materials validated, and Quorlin.exe unpacked into a fresh
#      folder beside the demo machine's package, the lab's library and flash
#      tools, run under Wine: -h and -c must give the scenarios' bytes
#      (tests/harness/check_release.py);
#   2. the same sources built again in another folder and signed with the
#      same certificate: Quorlin.exe, the zip and the debug file must be the
#      same bytes.
# `zip` or `rebuild` runs one stage alone (scripts/test.sh times each); no
# argument runs both. Both build development zips, whatever QUORLIN_RELEASE
# says.
set -euo pipefail
stage=${1:-all}
case "$stage" in
  zip | rebuild | all) ;;
  *)
    echo "usage: bash scripts/release_check.sh [zip|rebuild]" >&2
    exit 2
    ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
status=0

# Both builds take the zip entries' time from the same commit.
SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

# The throwaway certificate, kept between the stages; its password is read
# from a file, as a release manager's is.
signing=build/windows/release-check
unset QUORLIN_RELEASE QUORLIN_SIGN_PKCS12 QUORLIN_SIGN_PASSWORD_FILE QUORLIN_SIGN_TIMESTAMP_URL

make_certificate() {
  rm -rf "$signing"
  mkdir -p "$signing"
  (
    umask 077
    cd "$signing"
    head -c 24 /dev/urandom | base64 >password
    openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out certificate.pem -days 2 \
      -subj "/O=Valtro/CN=Quorlin release check (throwaway)" \
      -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
      -addext "basicConstraints=critical,CA:FALSE" 2>/dev/null
    openssl pkcs12 -export -inkey key.pem -in certificate.pem -out signer.p12 \
      -passout file:password
    rm key.pem
  )
}

check_zip() {
  python3 tests/harness/check_release.py --zip "build/windows/release/$name.zip" \
    --debug-name "$name.debug" --version "$version" --source "$root" \
    --bin build/windows/bin "$@" || status=1
}

zip_stage() {
  echo "== windows release: the zip, unsigned, then signed, unpacked and run under Wine"
  local start=$SECONDS
  cmake --preset windows >/dev/null
  rm -rf build/windows/release
  cmake --build --preset windows -j "$jobs" --target quorlin zorvi_sim torvel marnel qnvimg
  local log
  log=$(cmake --build --preset windows --target package)
  echo "$log"
  if [ "$(grep -c '^release: Quorlin.exe is not signed' <<<"$log")" != 1 ]; then
    echo "windows release: the unsigned build did not say once that it is not signed" >&2
    status=1
  fi
  zip_name
  check_zip --no-run
  make_certificate
  QUORLIN_SIGN_PKCS12="$root/$signing/signer.p12" \
    QUORLIN_SIGN_PASSWORD_FILE="$root/$signing/password" \
    cmake --build --preset windows --target package
  check_zip --ca-file "$signing/certificate.pem"
  echo "windows release, the zip under Wine: $((SECONDS - start)) s"
}

# The zip's name and version, from the first build's zip.
zip_name() {
  local zips=(build/windows/release/quorlin-*-win64.zip)
  if [ ! -f "${zips[0]}" ]; then
    echo "windows release: no zip in build/windows/release (run the zip stage first)" >&2
    exit 1
  fi
  name=$(basename "${zips[0]}" .zip)
  version=${name#quorlin-}
  version=${version%-win64}
}

if [ "$stage" != rebuild ]; then
  zip_stage
fi
if [ "$stage" = zip ]; then
  exit $status
fi
zip_name

echo "== windows release: a second build in another folder, byte for byte"
start=$SECONDS
copy=$(mktemp -d /tmp/quorlin-rebuild.XXXXXX)
# The sources as the first build saw them: tracked and new files, not ignored
# ones (build trees), and not files deleted from the work tree.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    if [ -e "$file" ]; then printf '%s\0' "$file"; fi
  done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
# ccache writes the paths under its base folder relative to each object's
# folder: the copy is given the same treatment as the tree. It compiles every
# object anew (a result from the cache would be the first build's object).
base=${CCACHE_BASEDIR:-}
if [ -n "$base" ] && [[ "$root/" == "${base%/}/"* ]]; then
  export CCACHE_BASEDIR="$copy"
else
  unset CCACHE_BASEDIR
fi
export CCACHE_RECACHE=1
if [ ! -f "$signing/signer.p12" ]; then
  echo "windows release: no certificate in $signing (run the zip stage first)" >&2
  exit 1
fi
if ! (cd "$copy" && cmake --preset windows >/dev/null &&
  QUORLIN_SIGN_PKCS12="$root/$signing/signer.p12" \
    QUORLIN_SIGN_PASSWORD_FILE="$root/$signing/password" \
    cmake --build --preset windows -j "$jobs" --target package >/dev/null); then
  echo "windows release: the second build (in $copy) failed" >&2
  status=1
else
  same=1
  for file in bin/Quorlin.exe "release/$name.zip" "release/$name.debug" \
    "release/$name.zip.sha256"; do
    if cmp "build/windows/$file" "$copy/build/windows/$file"; then
      echo "same bytes: $file"
    else
      same=0
    fi
  done
  if [ $same -eq 1 ]; then
    rm -rf "$copy"
  else
    echo "windows release: the second build (kept in $copy) differs" >&2
    status=1
  fi
fi
echo "windows release, the second build: $((SECONDS - start)) s"
exit $status
