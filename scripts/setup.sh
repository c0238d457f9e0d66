#!/usr/bin/env bash
# One-time set-up of a build machine: the cross toolchains (x64 and x86), Wine
# for 64-bit and 32-bit programs, the fixture tools and PDFium for Windows x64
# and x86. Safe to run again: it only adds what is missing. Runs without
# questions (as root, or with sudo).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# 32-bit Wine comes from Debian's i386 architecture; a 64-bit prefix then runs
# 32-bit programs too. apt-ensure.sh updates the package lists before it installs.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture for 32-bit Wine"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg --add-architecture i386 </dev/null
fi

packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine32:i386
  cmake make googletest qpdf python3 unzip zip locales
)
"$here/apt-ensure.sh" "${packages[@]}"

"$here/fetch-pdfium.sh"
