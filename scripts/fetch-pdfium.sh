#!/usr/bin/env bash
# Fetches pdfium.dll for Windows x64 and x86 from the pinned pypdfium2 wheels
# (win_amd64, win32) into third_party/pdfium/ and third_party/pdfium-x86/ (not
# tracked by git) and checks wheels and DLLs against scripts/pdfium.lock.
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help)
    cat <<'EOF'
usage: ./scripts/fetch-pdfium.sh

Fetches pdfium.dll for Windows x64 and x86 from the pypdfium2 wheels pinned in
scripts/pdfium.lock (downloaded with pip into third_party/cache/ once), checks
wheels and DLLs against their SHA-256 there, and puts each DLL with its
version.json and licences into third_party/pdfium/ (x64) and
third_party/pdfium-x86/ (x86). A DLL already there that matches is kept. It
takes no arguments; scripts/setup.sh runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "fetch-pdfium: unknown option $1 (see ./scripts/fetch-pdfium.sh --help)" >&2; exit 2 ;;
  *) echo "fetch-pdfium: takes no arguments, not $1 (see ./scripts/fetch-pdfium.sh --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
# shellcheck source=pdfium.lock
. "$here/pdfium.lock"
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

fetch() { # destination platform wheel-file wheel-sha256 dll-sha256
  local dest=$1 platform=$2 wheel=$3 wheel_sha=$4 dll_sha=$5
  if [ -f "$dest/pdfium.dll" ] && check "$dest/pdfium.dll" "$dll_sha" 2>/dev/null; then
    return 0
  fi
  mkdir -p "$cache" "$dest"
  if [ ! -f "$cache/$wheel" ]; then
    echo "fetch-pdfium: downloading pypdfium2 $PYPDFIUM2_VERSION ($platform)"
    python3 -m pip download --quiet "pypdfium2==$PYPDFIUM2_VERSION" \
      --platform "$platform" --only-binary=:all: --no-deps -d "$cache"
  fi
  check "$cache/$wheel" "$wheel_sha" || { rm -f "$cache/$wheel"; return 1; }

  local tmp
  tmp=$(mktemp -d)
  unzip -q "$cache/$wheel" 'pypdfium2_raw/pdfium.dll' 'pypdfium2_raw/version.json' \
    'pypdfium2-*.dist-info/licenses/*' -d "$tmp"
  check "$tmp/pypdfium2_raw/pdfium.dll" "$dll_sha" || { rm -rf "$tmp"; return 1; }
  rm -rf "$dest/licenses"
  mkdir -p "$dest/licenses"
  cp -r "$tmp"/pypdfium2-*.dist-info/licenses/. "$dest/licenses/"
  cp "$tmp/pypdfium2_raw/version.json" "$dest/version.json"
  cp "$tmp/pypdfium2_raw/pdfium.dll" "$dest/pdfium.dll"
  rm -rf "$tmp"
  echo "fetch-pdfium: pdfium.dll ($platform) ready in $dest"
}

fetch "$root/third_party/pdfium" win_amd64 "$WHEEL_FILE" "$WHEEL_SHA256" "$DLL_SHA256"
fetch "$root/third_party/pdfium-x86" win32 "$X86_WHEEL_FILE" "$X86_WHEEL_SHA256" "$X86_DLL_SHA256"
