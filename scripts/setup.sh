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
"$here/apt-ensure.sh" "${packages[@]}"

"$here/fetch-pdfium.sh"
