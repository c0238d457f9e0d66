#!/usr/bin/env bash
# Fetches pdfium.dll for Windows x64 from the pinned pypdfium2 wheel into
# third_party/pdfium/ (not tracked by git) and checks it against scripts/pdfium.lock.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=pdfium.lock
. "$here/pdfium.lock"
dest="$root/third_party/pdfium"
cache="$root/third_party/cache"

check() { # file expected-sha256
  local got
  got=$(sha256sum "$1" | cut -d' ' -f1)
  if [ "$got" != "$2" ]; then
    echo "fetch-pdfium: checksum mismatch for $1" >&2
    echo "  expected $2" >&2
    echo "  got      $got" >&2
    return 1
  fi
}

if [ -f "$dest/pdfium.dll" ] && check "$dest/pdfium.dll" "$DLL_SHA256" 2>/dev/null; then
  exit 0
fi

mkdir -p "$cache" "$dest"
if [ ! -f "$cache/$WHEEL_FILE" ]; then
  echo "fetch-pdfium: downloading pypdfium2 $PYPDFIUM2_VERSION (win_amd64)"
  python3 -m pip download --quiet "pypdfium2==$PYPDFIUM2_VERSION" \
    --platform win_amd64 --only-binary=:all: --no-deps -d "$cache"
fi
check "$cache/$WHEEL_FILE" "$WHEEL_SHA256" || { rm -f "$cache/$WHEEL_FILE"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
unzip -q "$cache/$WHEEL_FILE" 'pypdfium2_raw/pdfium.dll' 'pypdfium2_raw/version.json' \
  'pypdfium2-*.dist-info/licenses/*' -d "$tmp"
check "$tmp/pypdfium2_raw/pdfium.dll" "$DLL_SHA256"
rm -rf "$dest/licenses"
mkdir -p "$dest/licenses"
cp -r "$tmp"/pypdfium2-*.dist-info/licenses/. "$dest/licenses/"
cp "$tmp/pypdfium2_raw/version.json" "$dest/version.json"
cp "$tmp/pypdfium2_raw/pdfium.dll" "$dest/pdfium.dll"
echo "fetch-pdfium: pdfium.dll ready in $dest"
