#!/usr/bin/env bash
# One-time set-up of a build machine: the cross toolchain, Wine, the fixture
# tools and PDFium for Windows x64. Safe to run again: it only adds what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  cmake make googletest qpdf python3 unzip zip locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" </dev/null
fi

"$here/fetch-pdfium.sh"
