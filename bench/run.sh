#!/usr/bin/env bash
# The benchmark, in one command:
#   1. builds the plug-in, the host and morvane-bench, and generates the three
#      documents (small, 200 pages of text, 20 MB of images) into build/bench/;
#   2. runs morvane-bench on them in one process under Wine: the plug-in's
#      extraction and listing against the engine's own work, and memory;
#   3. times whole-document extraction through morvane-host against pdftoppm,
#      Ghostscript and mutool at the same pixel size (dpi 300 here is 72 pixels
#      per inch), installing those tools with apt-get if they are missing,
#      and prints a table of ratios.
# usage: bench/run.sh [--rounds N] [extra.pdf ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
rounds=3
if [ "${1:-}" = "--rounds" ]; then rounds=$2; shift 2; fi

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target morvane morvane-host morvane-bench sample >/dev/null

tools=(poppler-utils ghostscript mupdf-tools)
"$root/scripts/apt-ensure.sh" --no-recommends "${tools[@]}" >/dev/null

docs="$build/bench"
python3 "$root/bench/make_docs.py" "$docs"
files=("$docs/small.pdf" "$docs/text200.pdf" "$docs/images20mb.pdf" "$@")

export WINEPREFIX="$build/wineprefix"
wineserver=/usr/lib/wine/wineserver
"$wineserver" -p 2>/dev/null || true   # one persistent server: programs start fast
"$build/wine-run" cmd /c exit >/dev/null 2>&1 || true
win() { printf 'Z:%s' "${1//\//\\}"; }

# The plug-in reads its settings beside itself: make sure it runs at dpi 300.
if [ -f "$build/bin/morvane.ini" ] && grep -qi '^dpi' "$build/bin/morvane.ini"; then
  echo "bench: $build/bin/morvane.ini sets dpi; the tool comparison assumes 300 (72 pixels per inch)" >&2
fi

echo
echo "== plug-in against the engine, one process under Wine (best of $rounds) =="
winfiles=()
for f in "${files[@]}"; do winfiles+=("$(win "$(realpath "$f")")"); done
"$build/wine-run" "$build/bin/morvane-bench.exe" --rounds "$rounds" "${winfiles[@]}" | tee "$docs/bench.txt" | grep -v '^RESULT'

# Whole-document extraction: wall time of one command, best of $rounds.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/morvane-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
best() { # command... : prints the best wall time in seconds
  local b="" t0 t1 t
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$scratch/out"; mkdir -p "$scratch/out"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; return 1; }
    t1=$(date +%s.%N)
    t=$(calc "$t1 - $t0")
    if [ -z "$b" ] || [ "$(calc "$t < $b")" != 0.000000 ]; then b=$t; fi
  done
  printf '%.3f' "$b"
}
host=("$build/wine-run" "$build/bin/morvane-host.exe")
startup=$(best "${host[@]}" info)

echo
echo "== whole-document extraction at 612 x 792 pixels a Letter page (best of $rounds, seconds) =="
echo "   ratio = tool time / morvane time (above 1: morvane is faster)"
echo "   morvane runs morvane-host under Wine; its start-up alone (morvane-host info) takes $startup s"
printf '%-16s %8s %8s %8s %8s  %9s %9s %9s\n' document morvane pdftoppm gs mutool "pdftoppm/" "gs/" "mutool/"
for f in "${files[@]}"; do
  wf=$(win "$(realpath "$f")")
  m=$(best "${host[@]}" extract "$wf" "$(win "$scratch/out")")
  p=$(best pdftoppm -r 72 "$f" "$scratch/out/p")
  g=$(best gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bmp16m -r72 -sOutputFile="$scratch/out/p%03d.bmp" "$f")
  u=$(best mutool draw -q -r 72 -o "$scratch/out/p%03d.ppm" "$f")
  printf '%-16s %8.3f %8.3f %8.3f %8.3f  %9.2f %9.2f %9.2f\n' "$(basename "$f")" "$m" "$p" "$g" "$u" \
    "$(calc "$p / $m")" "$(calc "$g / $m")" "$(calc "$u / $m")"
done
