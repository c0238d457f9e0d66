#!/usr/bin/env bash
# The benchmark, in one command:
#   1. builds the plug-in, the host and morvane-bench, and generates the
#      documents into build/bench/ (make_docs.py --axes);
#   2. runs morvane-bench in one process under Wine: the plug-in (fast=0)
#      against the engine with nothing kept open, then fast=0 against fast=1
#      against the engine with the document kept open, on the file-size axis
#      (1, 20, 100, 300 MB of image pages) and the page-count axis (10 to
#      10,000 text pages);
#   3. times whole-document extraction through morvane-host, fast=0 and fast=1,
#      against pdftoppm, Ghostscript and mutool at the same pixel size (dpi 300
#      here is 72 pixels per inch), installing those tools with apt-get if they
#      are missing;
#   4. times the first page of a document not yet open with its file dropped
#      from the page cache (posix_fadvise DONTNEED on that file alone), each
#      measurement in a morvane-bench process of its own;
#   5. counts the Wine server requests of each kind of request (a page turn, a
#      record + image, a listing and a first page of a document not yet open)
#      in a prefix of its own whose server traces every request (wineserver
#      -d1), from stretches morvane-bench marks in the trace;
#   6. prints every target with its ratios and MET / NOT MET, and below each
#      ratio the server requests per operation behind it.
# Step 2 also times a whole document in fast mode (every page by GetFileW,
# the document kept) against the engine's loop kept open by path, and ends
# with what annots=1 costs against annots=0 on the text and the
# scanned document, with fast=0 and fast=1, beside the engine's own render
# through a form-fill environment against its plain render.
# A real manual (the R reference manual, 2,415 pages, from the r-doc-pdf
# package, fetched with apt-get download and unpacked into build/bench) joins
# the page turns; without it that case is left out.
# The plug-in runs as private copies in build/bench/plugin-bench and
# build/bench/plugin-host, whose settings files are written here; the build's
# bin/morvane.ini is not read or changed.
# All of it runs twice: for the x64 module (morvane.sph, with the 64-bit
# morvane-bench and morvane-host) and then for the x86 one (morvane.spi, with
# the 32-bit programs of build/x86), on the same documents; MORVANE_BENCH_ARCH
# (x64 or x86) runs one of them only.
# The usage below (bench/run.sh --help) gives the options; they are checked
# before anything is set up, built or written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
usage() {
  cat <<'EOF'
usage: bench/run.sh [--rounds N] [--quick] [--requests] [--pace] [--gaps] [EXTRA.pdf ...]

The benchmark, about eight minutes (--quick: under one): sets up what is
missing and builds the plug-in, its host and morvane-bench (into build/),
installs poppler-utils, ghostscript and mupdf-tools with apt-get if missing,
writes its documents (about 470 MB, --quick 50 MB; a real manual fetched
with apt-get download) into build/bench/, and times the plug-in (fast=0 and fast=1) against the PDF
engine alone and against pdftoppm, gs and mutool, for the x64 module and then
the x86 one, in Wine prefixes of its own (build/bench/wineprefix,
build/bench/wineprefix-trace). It prints a table of targets, MET or NOT MET,
and keeps the whole output in build/bench/ (bench.txt, targets.txt,
requests.txt; -x86 for the 32-bit run). EXTRA.pdf: documents of your own for
the tables of single documents and whole-document extraction.
  --rounds N    N rounds of each measurement (default 3)
  --quick       without the 100 and 300 MB documents and the 10,000 pages
  --requests    only the count of Wine server requests per operation (about
                a minute and a half an architecture)
  --pace        only a reader's pace: a page turn every 300 ms, ahead=0
                against ahead=1 against the engine, on text200, the manual,
                the JPEG scans and the raw-image documents (about two
                minutes an architecture; with --quick 8 turns each way)
  --gaps        only the quiet time measured: page n, a gap of 0 to 300 ms,
                then page n+1 or a page at random, ahead=0 against ahead=1
                against the engine, and what a host does with a page (written
                to a file, copied into a DIB section), on text200 and
                images20mb (about six minutes an architecture; with --quick
                4 turns of each at each gap instead of 12)
  -h, --help    this text
MORVANE_BENCH_ARCH=x64 or x86 runs one architecture only; MORVANE_BUILD_DIR
names another build folder. Figures and what they mean: bench/README.md.
EOF
}
mistake() {
  echo "bench: $* (see bench/run.sh --help)" >&2
  exit 2
}
for ((i = 1; i <= $#; i++)); do
  a=${!i}
  case "$a" in
    -h|--help) usage; exit 0 ;;
    --rounds)
      i=$((i + 1))
      [[ "${!i:-}" =~ ^[1-9][0-9]*$ ]] || mistake "--rounds takes a number of rounds from 1" ;;
    --quick|--requests|--pace|--gaps) ;;
    -*) mistake "unknown option $a" ;;
    *) [ -f "$a" ] || mistake "$a is not a file" ;;
  esac
done
case "${MORVANE_BENCH_ARCH:-}" in
  ""|x64|x86) ;;
  *) mistake "MORVANE_BENCH_ARCH is x64 or x86" ;;
esac
if [ -z "${MORVANE_BENCH_ARCH:-}" ]; then
  for arch in x64 x86; do
    echo "######## $arch module ########"
    MORVANE_BENCH_ARCH=$arch "$0" "$@"
  done
  exit 0
fi
arch=$MORVANE_BENCH_ARCH
case "$arch" in
  x64) bin="$build/bin" module=morvane.sph suffix="" archtarget=() ;;
  x86) bin="$build/x86/bin" module=morvane.spi suffix="-x86" archtarget=(morvane_x86) ;;
esac
rounds=3
quick=()
requests_only=0
pace_only=0
gaps_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --quick) quick=(--no-large); shift ;;
    --requests) requests_only=1; shift ;;
    --pace) pace_only=1; shift ;;
    --gaps) gaps_only=1; shift ;;
    *) break ;;
  esac
done

"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target morvane morvane-host morvane-bench sample ${archtarget[@]+"${archtarget[@]}"} >/dev/null

tools=(poppler-utils ghostscript mupdf-tools)
"$root/scripts/apt-ensure.sh" --no-recommends "${tools[@]}" >/dev/null

docs="$build/bench"
python3 "$root/bench/make_docs.py" "$docs" --axes "${quick[@]}"
manual="$docs/fullrefman.pdf"
if [ ! -f "$manual" ]; then
  deb=$(mktemp -d "${TMPDIR:-/tmp}/morvane-manual.XXXXXX")
  if (cd "$deb" && apt-get download r-doc-pdf >/dev/null 2>&1) &&
     dpkg-deb --fsys-tarfile "$deb"/r-doc-pdf_*.deb | tar -xO ./usr/share/R/doc/manual/fullrefman.pdf >"$manual.part"; then
    mv "$manual.part" "$manual"
  else
    rm -f "$manual.part"
    echo "bench: no real manual (r-doc-pdf could not be fetched): its page turns are left out" >&2
  fi
  rm -rf "$deb"
fi
files=("$docs/small.pdf" "$docs/text200.pdf" "$docs/images20mb.pdf" "$@")
sizes=() counts=()
for n in 1 20 100 300; do [ -f "$docs/size${n}mb.pdf" ] && sizes+=("$docs/size${n}mb.pdf"); done
for n in 10 100 1000 10000; do [ -f "$docs/text$n.pdf" ] && counts+=("$docs/text$n.pdf"); done
if [ ${#quick[@]} -gt 0 ]; then
  sizes=("$docs/size1mb.pdf" "$docs/size20mb.pdf")
  counts=("$docs/text10.pdf" "$docs/text100.pdf" "$docs/text1000.pdf")
fi

# A Wine prefix of the benchmark's own, not the build's: a test run in the
# same build ends every program of the build's prefix when it starts and when
# it stops its Wine server, and a program whose server goes away ends with
# exit status 0, its output since its last flush lost. The tests would also
# find the benchmark's working copies in their temporary folder.
export WINEPREFIX="$docs/wineprefix"
wine="$root/scripts/wine.sh"   # makes the prefix on first use
"$wine" cmd /c exit >/dev/null 2>&1 || true
wineserver=/usr/lib/wine/wineserver
"$wineserver" -p 2>/dev/null || true   # one persistent server: programs start fast
win() { printf 'Z:%s' "${1//\//\\}"; }

# Server requests: morvane-bench --requests marks a stretch around each kind
# of request in the trace of a server that prints every request (wineserver
# -f -d1, on its standard error), in a prefix of its own so that the timed
# runs meet no tracing server; server_requests.py counts each stretch.
count_requests() {
  local tp="$docs/wineprefix-trace" trace="$docs/requests-trace$suffix.txt" spid status=0
  local rargs=(--plugin-dir "$(win "$docs/plugin-bench$suffix")" --evict "$(win "$docs/small.pdf")")
  local f
  for f in "$docs/size1mb.pdf" "$docs/size20mb.pdf" "$docs/text10.pdf" "$docs/text1000.pdf" "$manual"; do
    [ -f "$f" ] && rargs+=(--requests "$(win "$f")")
  done
  WINEPREFIX="$tp" "$wine" cmd /c exit >/dev/null 2>&1 || true
  WINEPREFIX="$tp" "$wineserver" -k 2>/dev/null || true
  WINEPREFIX="$tp" "$wineserver" -w 2>/dev/null || true
  WINEPREFIX="$tp" "$wineserver" -f -d1 2>"$trace" &
  spid=$!
  WINEPREFIX="$tp" "$wine" "$bin/morvane-bench.exe" "${rargs[@]}" >"$docs/requests$suffix.txt" 2>&1 || status=$?
  WINEPREFIX="$tp" "$wineserver" -k 2>/dev/null || true
  wait "$spid" 2>/dev/null || true
  if [ "$status" != 0 ] || ! tr -d '\r' <"$docs/requests$suffix.txt" | grep -q '^peak working set of the whole run'; then
    echo "bench: morvane-bench --requests stopped before its end (exit status $status); see $docs/requests$suffix.txt" >&2
    return 1
  fi
  python3 "$root/bench/server_requests.py" --tsv "$trace" >"$docs/requests$suffix.tsv"
  echo
  echo "== Wine server requests per operation: requests made by the calling thread [descriptors passed to it]"
  echo "   +requests of other processes in the stretch (the mount manager's); the engine's own work beside it =="
  python3 "$root/bench/server_requests.py" --table "$trace"
  request_targets=$(python3 "$root/bench/server_requests.py" --targets "$trace")
}
request_targets=""
# morvane-bench with ARGS, its output into build/bench/NAME.txt (-x86 for the
# 32-bit run) and on the terminal without the target lines; stops with a
# message when it ends without its last line.
bench_only() { # NAME ARGS...
  local name=$1 status=0
  shift
  "$wine" "$bin/morvane-bench.exe" "$@" | tee "$docs/$name$suffix.txt" | grep -v '^TARGET|' || status=${PIPESTATUS[0]}
  if [ "$status" != 0 ] || ! tr -d '\r' <"$docs/$name$suffix.txt" | grep -q '^peak working set of the whole run'; then
    echo "bench: morvane-bench ($name) stopped before its end (exit status $status); see $docs/$name$suffix.txt" >&2
    exit 1
  fi
}
# A reader's pace alone: the targets of drawing ahead, MET or NOT MET.
if [ "$pace_only" = 1 ]; then
  pargs=(--rounds "$rounds" --plugin-dir "$(win "$docs/plugin-bench$suffix")" --evict "$(win "$docs/small.pdf")")
  [ ${#quick[@]} -gt 0 ] && pargs+=(--pace-turns 8) || pargs+=(--pace-turns 12)
  pargs+=(--pace-whole "$(win "$docs/text200.pdf")" --pace-whole "$(win "$docs/images20mb.pdf")")
  [ -f "$manual" ] && pargs+=(--pace "$(win "$manual")")
  [ -f "$docs/scans8jpeg.pdf" ] && pargs+=(--pace-whole "$(win "$docs/scans8jpeg.pdf")")
  pargs+=(--pace-whole "$(win "$docs/size20mb.pdf")")
  bench_only pace "${pargs[@]}"
fi
# The quiet time alone: the gaps between two requests.
if [ "$gaps_only" = 1 ]; then
  gargs=(--plugin-dir "$(win "$docs/plugin-bench$suffix")" --evict "$(win "$docs/small.pdf")")
  [ ${#quick[@]} -gt 0 ] && gargs+=(--pace-turns 4) || gargs+=(--pace-turns 12)
  gargs+=(--pace-gaps "$(win "$docs/text200.pdf")" --pace-gaps "$(win "$docs/images20mb.pdf")")
  bench_only gaps "${gargs[@]}"
fi
if [ "$pace_only" = 1 ] || [ "$gaps_only" = 1 ]; then exit 0; fi
if [ "$requests_only" = 1 ]; then
  count_requests
  exit 0
fi

echo
args=(--rounds "$rounds" --plugin-dir "$(win "$docs/plugin-bench$suffix")" --evict "$(win "$docs/small.pdf")")
for f in "${sizes[@]}"; do args+=(--size "$(win "$f")"); done
for f in "${counts[@]}"; do args+=(--count "$(win "$f")"); done
[ -f "$manual" ] && args+=(--manual "$(win "$manual")")
# Page turns on the text and the scanned document too, beside the manual.
args+=(--manual "$(win "$docs/text200.pdf")" --manual "$(win "$docs/images20mb.pdf")")
# A whole document in fast mode against the engine's loop kept open by path.
args+=(--whole "$(win "$docs/text200.pdf")" --whole "$(win "$docs/images20mb.pdf")" --whole "$(win "$docs/size20mb.pdf")")
[ -f "$docs/text1000.pdf" ] && args+=(--record "$(win "$docs/text1000.pdf")")
turns="$docs/size100mb.pdf"
[ -f "$turns" ] || turns="$docs/size20mb.pdf"
args+=(--turns "$(win "$turns")")
# What annots=1 costs on the text and the scanned document (--quick: their first 40 pages).
args+=(--annots "$(win "$docs/text200.pdf")" --annots "$(win "$docs/images20mb.pdf")")
[ ${#quick[@]} -gt 0 ] && args+=(--annots-pages 40)
for f in "${files[@]}"; do args+=("$(win "$(realpath "$f")")"); done
status=0
"$wine" "$bin/morvane-bench.exe" "${args[@]}" | tee "$docs/bench$suffix.txt" | grep -v '^TARGET|' || status=${PIPESTATUS[0]}
# The last line before the targets: without it the program stopped on the way.
if [ "$status" != 0 ] || ! tr -d '\r' <"$docs/bench$suffix.txt" | grep -q '^peak working set of the whole run'; then
  echo "bench: morvane-bench stopped before its end (exit status $status); its output is in $docs/bench$suffix.txt" >&2
  exit 1
fi
targets=$(tr -d '\r' <"$docs/bench$suffix.txt" | grep '^TARGET|' || true)

# The first page of a document not yet open, its file in the page cache (warm:
# read just before) or not (cold: dropped with posix_fadvise DONTNEED, which
# touches no other file); median of the runs, each in a process of its own;
# for the largest document of the size axis and the real manual.
firsts=("${sizes[${#sizes[@]}-1]}")
[ -f "$manual" ] && firsts+=("$manual")
drop() { python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED); os.close(fd)' "$1"; }
warm() { cat "$1" >/dev/null; }
resident() { fincore -n -b -o RES "$1" 2>/dev/null | awk '{ printf "%.0f%%", 100 * $1 / '"$(stat -c %s "$first")"' }' || true; }
firstrun() { # plugin|engine
  "$wine" "$bin/morvane-bench.exe" --plugin-dir "$(win "$docs/plugin-bench$suffix")" \
    --evict "$(win "$docs/small.pdf")" --first "$(win "$first")" --first-by "$1" | tr -d '\r' | grep '^FIRST|' | cut -d'|' -f3
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
runs=$((rounds < 11 ? 11 : rounds))
for first in "${firsts[@]}"; do
echo
echo "== first page of $(basename "$first"), not yet open: the file in the page cache or dropped from it (median of $runs runs, ms) =="
printf '%-6s %10s %10s %8s %s\n' "" plugin engine ratio "resident before the cold runs"
for state in warm cold; do
  p=() e=() res=""
  for ((r = 0; r < runs; r++)); do
    if [ $state = cold ]; then drop "$first"; res+="$(resident "$first") "; else warm "$first"; fi
    p+=("$(firstrun plugin)")
    if [ $state = cold ]; then drop "$first"; else warm "$first"; fi
    e+=("$(firstrun engine)")
    if [ -z "${p[-1]}" ] || [ -z "${e[-1]}" ]; then
      echo "bench: morvane-bench --first stopped before giving its time" >&2
      exit 1
    fi
  done
  pm=$(printf '%s\n' "${p[@]}" | median)
  em=$(printf '%s\n' "${e[@]}" | median)
  printf '%-6s %10.2f %10.2f %8.3f %s\n' "$state" "$pm" "$em" "$(awk "BEGIN { print $pm / $em }")" "$res"
  targets+=$'\n'"TARGET|first page, not yet open / (copy + engine's page 1 by path), $state run|$(basename "$first")|-|$(awk "BEGIN { printf \"%.3f\", $pm / $em }")|1.10"
done
done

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
hostdir="$docs/plugin-host$suffix"
mkdir -p "$hostdir"
cp "$bin/$module" "$bin/pdfium-morvane.dll" "$hostdir/"
mode() { printf '[UserSetting]\r\ndpi=300\r\nfast=%s\r\n' "$1" >"$hostdir/morvane.ini"; }
host=("$wine" "$bin/morvane-host.exe" --plugin "$(win "$hostdir/$module")")
mode 0
startup=$(best "${host[@]}" info)

echo
echo "== whole-document extraction at 612 x 792 pixels a Letter page (best of $rounds, seconds) =="
echo "   ratio = tool time / morvane fast=1 time (above 1: morvane is faster)"
echo "   morvane runs morvane-host under Wine; its start-up alone (morvane-host info) takes $startup s"
printf '%-16s %8s %8s %8s %8s %8s  %9s %9s %9s\n' document fast=0 fast=1 pdftoppm gs mutool "pdftoppm/" "gs/" "mutool/"
for f in "${files[@]}"; do
  wf=$(win "$(realpath "$f")")
  # One run unmeasured first: the file and the programs in the page cache for both settings alike.
  rm -rf "$scratch/out"; mkdir -p "$scratch/out"
  "${host[@]}" extract "$wf" "$(win "$scratch/out")" >/dev/null 2>&1 || true
  mode 0; m0=$(best "${host[@]}" extract "$wf" "$(win "$scratch/out")")
  mode 1; m1=$(best "${host[@]}" extract "$wf" "$(win "$scratch/out")")
  p=$(best pdftoppm -r 72 "$f" "$scratch/out/p")
  g=$(best gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bmp16m -r72 -sOutputFile="$scratch/out/p%03d.bmp" "$f")
  u=$(best mutool draw -q -r 72 -o "$scratch/out/p%03d.ppm" "$f")
  name=$(basename "$f")
  printf '%-16s %8.3f %8.3f %8.3f %8.3f %8.3f  %9.2f %9.2f %9.2f\n' "$name" "$m0" "$m1" "$p" "$g" "$u" \
    "$(calc "$p / $m1")" "$(calc "$g / $m1")" "$(calc "$u / $m1")"
  targets+=$'\n'"TARGET|whole document: morvane time / pdftoppm time|$name|$(calc "$m0 / $p")|$(calc "$m1 / $p")|1.00"
  targets+=$'\n'"TARGET|whole document: morvane time / gs time|$name|$(calc "$m0 / $g")|$(calc "$m1 / $g")|1.00"
  targets+=$'\n'"TARGET|whole document: morvane time / mutool time (reported)|$name|$(calc "$m0 / $u")|$(calc "$m1 / $u")|-"
done
mode 0
count_requests || true
printf '%s\n' "$targets" | grep '^TARGET|' >"$docs/targets$suffix.txt"
printf '%s\n' "$request_targets" | grep '^TARGET|' >>"$docs/targets$suffix.txt" || true

echo
echo "== targets: a ratio must not exceed its limit (memory: image lengths above the engine's) =="
awk -F'|' '
  # The server requests behind a ratio: the kind of operation its target times.
  function kind(what) {
    if (what ~ /^page turn: GetFileW \/ engine kept open by path/) return "page turn"
    if (what ~ /^GetFileInfoW \+ GetFileW/) return "record + image"
    if (what ~ /^listing, not yet open \/ \(copy \+ engine by path/) return "listing, not yet open"
    if (what ~ /^first page, not yet open \/ \(copy \+ engine.s page 1 by path\), warm$/) return "first page, not yet open"
    if (what ~ /^open \(IsSupportedW/) return "open"
    return ""
  }
  FNR == NR { if ($2 ~ /^server requests per /) { k = $2; sub(/^server requests per /, "", k); sub(/ \(engine.*$/, "", k)
                e = $2; sub(/^.*engine( by path)?: /, "", e); sub(/[;)].*$/, "", e)
                if (k == "page, listing cached") page[$3] = $4
                req[k "|" $3] = sprintf("fast=0 %s, fast=1 %s, engine %s", $4, $5, e) }
              next }
  FNR == 1 { for (c in page) if (("page turn|" c) in req) sub(/^fast=0 -/, "fast=0 " page[c], req["page turn|" c]) }
  function status(v, limit) { return v == "-" ? "" : limit == "-" ? "reported" : (v + 0 <= limit + 0 ? "MET" : "NOT MET") }
  function value(v) { return v == "-" ? "-" : sprintf("%.3f", v) }
  BEGIN { printf "%-70s %-18s %8s %-8s %8s %-8s %6s\n", "target", "case", "fast=0", "", "fast=1", "", "limit" }
  { printf "%-70s %-18s %8s %-8s %8s %-8s %6s\n", $2, $3, value($4), status($4, $6), value($5), status($5, $6), $6
    if ((kind($2) "|" $3) in req) printf "    server requests per operation: %s\n", req[kind($2) "|" $3] }
' "$docs/targets$suffix.txt" "$docs/targets$suffix.txt"
