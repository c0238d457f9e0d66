#!/usr/bin/env bash
# The main job: set-up, build, then turn a PDF into one BMP file per page in
# out/ through the plug-in, printing its member listing first.
#
#   ./scripts/run.sh              the bundled sample document
#   ./scripts/run.sh my.pdf       your own PDF
#   ./scripts/run.sh my.pdf -- --pages 1-3 --memory    options for extract
#
# The host runs under Wine; pages that are already in out/ are replaced.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
outdir="${MORVANE_OUT_DIR:-$root/out}"

pdf=""
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  pdf=$(realpath "$1")
  shift
  [ -f "$pdf" ] || { echo "run: no such file: $pdf" >&2; exit 1; }
fi
[ "${1:-}" = "--" ] && shift

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target morvane morvane-host sample
[ -n "$pdf" ] || pdf="$build/bin/sample.pdf"

# Wine sees the Linux root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$outdir"
stem=$(basename "$pdf"); stem="${stem%.*}"
# The plug-in never overwrites a file, so clear this document's pages from a
# previous run first.
find "$outdir" -maxdepth 1 -type f -regextype posix-extended \
  -regex ".*/$(printf '%s' "$stem" | sed 's/[][\.*^$(){}+?|]/\\&/g')[0-9]{3,}\.bmp" -delete

host=("$build/wine-run" "$build/bin/morvane-host.exe")
"${host[@]}" list "$(winpath "$pdf")"
"${host[@]}" extract "$(winpath "$pdf")" "$(winpath "$outdir")" "$@"
