#!/usr/bin/env bash
# One-time set-up of a build machine: the cross toolchains (x64 and x86), Wine
# for 64-bit and 32-bit programs, the fixture tools and PDFium for Windows x64
# and x86. Safe to run again: it only adds what is missing. Runs without
# questions (as root, or with sudo).
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help)
    cat <<'EOF'
usage: ./scripts/setup.sh

One-time set-up of a build machine, safe to run again: installs with apt-get
(as root, or with sudo) what is missing of the MinGW-w64 cross compilers for
x86-64 and i686, 64-bit and 32-bit Wine (adding Debian's i386 architecture),
CMake, GoogleTest, qpdf, Python, zip, unzip and locales; then fetches PDFium's
pdfium.dll for Windows x64 and x86 into third_party/pdfium/ and
third_party/pdfium-x86/ (scripts/fetch-pdfium.sh), checked against
scripts/pdfium.lock. It takes no arguments; scripts/build.sh, test.sh and
run.sh run it first.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "setup: unknown option $1 (see ./scripts/setup.sh --help)" >&2; exit 2 ;;
  *) echo "setup: takes no arguments, not $1 (see ./scripts/setup.sh --help)" >&2; exit 2 ;;
esac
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
