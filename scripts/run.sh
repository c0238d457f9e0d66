#!/usr/bin/env bash
# The main job: set-up, build, then turn a PDF into one BMP file per page in
# out/ through the plug-in, printing its member listing first.
#
#   ./scripts/run.sh              the bundled sample document
#   ./scripts/run.sh my.pdf       your own PDF
#   ./scripts/run.sh my.pdf --pages 1-3 --memory    options for the host
#   ./scripts/run.sh my.pdf -- --pages 1-3          the same
#   ./scripts/run.sh locked.pdf --password secret   a protected document
#
# The host runs under Wine; the pages it writes replace files of the same name
# in out/, and every other file there is left alone. The module for 32-bit
# hosts (build/x86/bin/morvane.spi) is built too, and its 32-bit host lists the
# same document, which must give the same listing. The plug-in's settings
# file for this job is build/bin/morvane.ini.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
outdir="${MORVANE_OUT_DIR:-$root/out}"

pdf=""
if [ $# -gt 0 ] && [ "$1" != "--" ] && { [ "${1#-}" = "$1" ] || [ -e "$1" ]; }; then
  [ -e "$1" ] || { echo "run: $1 does not exist" >&2; exit 1; }
  [ ! -d "$1" ] || { echo "run: $1 is a folder, not a file: give a PDF file" >&2; exit 1; }
  pdf=$(realpath "$1")
  shift
fi
[ "${1:-}" = "--" ] && shift

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target morvane morvane-host sample morvane_x86
[ -n "$pdf" ] || pdf="$build/bin/sample.pdf"

# Wine sees the Linux root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# The listing takes the options that are not extract's own.
list_options=()
skip=0
for arg in "$@"; do
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$arg" in
    --pages) skip=1 ;;
    --memory|--replace) ;;
    *) list_options+=("$arg") ;;
  esac
done

mkdir -p "$outdir"
host=("$build/wine-run" "$build/bin/morvane-host.exe")
"${host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"}
"${host[@]}" extract "$(winpath "$pdf")" "$(winpath "$outdir")" --replace "$@"

# The same listing from the x86 module, through the 32-bit host.
x86host=("$build/wine-run" "$build/x86/bin/morvane-host.exe")
if listing64=$("${host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"} 2>&1) &&
   listing32=$("${x86host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"} 2>&1) &&
   [ "$listing64" = "$listing32" ]; then
  echo "x86 module (build/x86/bin/morvane.spi): the same listing"
else
  echo "run: the x86 module lists the document differently:" >&2
  printf '%s\n' "$listing32" >&2
  exit 1
fi
