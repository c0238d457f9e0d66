#!/usr/bin/env bash
# The main job: set-up, build, then turn a PDF into one BMP file per page in
# out/ through the plug-in, printing its member listing first. The usage below
# (./scripts/run.sh --help) says how; the arguments are checked before anything
# is set up or built.
#
# The host runs under Wine; the pages it writes replace files of the same name
# in out/, and every other file there is left alone. The module for 32-bit
# hosts (build/x86/bin/morvane.spi) is built too, and its 32-bit host lists the
# same document, which must give the same listing. The settings file of this
# job is build/bin/morvane.ini, for both modules: the 32-bit one is compared
# as a copy beside a copy of that file (build/x86/main-job/), so it lists with
# the same dpi and remembered passwords, whatever build/x86/bin/morvane.ini says.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
outdir=$(realpath -m "${MORVANE_OUT_DIR:-$root/out}")

usage() {
  cat <<'EOF'
usage: ./scripts/run.sh [FILE] [OPTIONS]

Sets up what is missing, builds the plug-ins and their command-line hosts,
prints the member listing of FILE (a PDF; without one, the bundled sample),
writes every page through the plug-in into out/ as a BMP file (sample000.bmp,
...), and checks that the 32-bit plug-in (x86) lists FILE the same.

  ./scripts/run.sh                          the bundled sample
  ./scripts/run.sh ~/docs/my.pdf            your own PDF
  ./scripts/run.sh my.pdf --pages 1-3       only pages 1 to 3
  ./scripts/run.sh locked.pdf --password secret

options (FILE may come before or after them; a -- between is allowed):
  --pages LIST      only these pages, counted from 1: 1-3,7 or 5- (to the end)
  --memory          the plug-in hands each image back in memory, and the host
                    writes the file
  --password TEXT   the password of a protected document; the plug-in
                    remembers it in build/bin/morvane.ini, its settings file
  --narrow          go through the plug-in's narrow-character entry points
  -h, --help        this text

Pages written replace files of the same name in out/; other files there stay.
MORVANE_OUT_DIR names another output folder, MORVANE_BUILD_DIR another build.
EOF
}
mistake() { # a mistake on the command line: exit 2, as the host does
  echo "run: $* (see ./scripts/run.sh --help)" >&2
  exit 2
}
# A page list that no document can take, as the host would refuse it: items
# N, N-M or N- separated by commas, pages from 1 to 1,000,000,000, no range
# backwards. A page beyond the last is for the host to say, once it has
# listed the document.
page_number() { # digits, without leading zeros; more than ten of them are too many anyway
  local n=${1#"${1%%[!0]*}"}
  [ ${#n} -le 10 ] || n=99999999999
  echo $((10#${n:-0}))
}
check_pages() {
  local list=$1 item first last
  [[ "$list" =~ ^[0-9]+(-[0-9]*)?(,[0-9]+(-[0-9]*)?)*$ ]] ||
    mistake "--pages $list: give pages counted from 1, as 1-3,7 or 5-"
  IFS=, read -ra items <<<"$list"
  for item in "${items[@]}"; do
    first=${item%%-*}
    last=${item#"$first"}; last=${last#-}
    first=$(page_number "$first")
    [ -z "$last" ] || last=$(page_number "$last")
    for n in "$first" $last; do
      [ "$n" -ge 1 ] || mistake "--pages $list: there is no page 0, pages count from 1"
      [ "$n" -le 1000000000 ] || mistake "--pages $list: page $n is more than any document has"
    done
    if [ -n "$last" ] && [ "$last" -lt "$first" ]; then
      mistake "--pages $list: the range $item runs backwards"
    fi
  done
}

pdf=""
list_options=()     # for the listing: the options that are not extract's own
extract_options=()  # for the extraction: all of them
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --) ;;
    --pages|--password)
      [ $# -ge 2 ] || mistake "$1 needs a value"
      [ "$1" = --pages ] && check_pages "$2"
      extract_options+=("$1" "$2")
      [ "$1" = --password ] && list_options+=("$1" "$2")
      shift ;;
    --memory|--replace) extract_options+=("$1") ;;
    --narrow) extract_options+=("$1"); list_options+=("$1") ;;
    *)
      if [ "${1#-}" != "$1" ] && [ ! -e "$1" ]; then mistake "unknown option $1"; fi
      [ -z "$pdf" ] || mistake "give one FILE, not both $pdf and $1"
      pdf=$1 ;;
  esac
  shift
done
if [ -n "$pdf" ]; then
  [ -e "$pdf" ] || { echo "run: $pdf does not exist" >&2; exit 1; }
  [ ! -d "$pdf" ] || { echo "run: $pdf is a folder, not a file: give a PDF file" >&2; exit 1; }
  pdf=$(realpath "$pdf")
fi
if [ -e "$outdir" ] && [ ! -d "$outdir" ]; then
  echo "run: $outdir is a file, not a folder: move it away, or name another folder with MORVANE_OUT_DIR" >&2
  exit 1
fi
mkdir -p "$outdir" 2>/dev/null || {
  echo "run: cannot make the output folder $outdir: name another one with MORVANE_OUT_DIR" >&2
  exit 1
}

# What the job runs, and nothing more: both modules, both hosts and the
# sample. The test programs are built by ./scripts/test.sh (or ./scripts/build.sh).
"$root/scripts/build.sh" --target morvane morvane-host sample morvane_x86-main
[ -n "$pdf" ] || pdf="$build/bin/sample.pdf"

# Wine sees the Linux root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

host=("$build/wine-run" "$build/bin/morvane-host.exe")
"${host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"}
"${host[@]}" extract "$(winpath "$pdf")" "$(winpath "$outdir")" --replace ${extract_options[@]+"${extract_options[@]}"}

# The same listing from the x86 module, through the 32-bit host, with the
# same settings: a copy of the module, beside its engine and a copy of the x64
# module's settings file (none when it has none), in a folder of this job's own.
x86job="$build/x86/main-job"
rm -rf "$x86job"
mkdir -p "$x86job"
cp "$build/x86/bin/morvane.spi" "$build/x86/bin/pdfium-morvane.dll" "$x86job/"
settings64="$build/bin/morvane.ini"
[ ! -f "$settings64" ] || cp "$settings64" "$x86job/morvane.ini"
x86host=("$build/wine-run" "$build/x86/bin/morvane-host.exe" --plugin "$(winpath "$x86job/morvane.spi")")
listing64="" listing32=""
if listing64=$("${host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"} 2>&1) &&
   listing32=$("${x86host[@]}" list "$(winpath "$pdf")" ${list_options[@]+"${list_options[@]}"} 2>&1) &&
   [ "$listing64" = "$listing32" ]; then
  echo "x86 module (build/x86/bin/morvane.spi, with the settings of build/bin/morvane.ini): the same listing"
else
  {
    echo "run: the x86 module lists the document differently, with the same settings file (a copy of $settings64):"
    printf '%s\n' "$listing32"
    echo "run: where the x64 module lists:"
    printf '%s\n' "$listing64"
  } >&2
  exit 1
fi
