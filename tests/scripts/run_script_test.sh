#!/usr/bin/env bash
# run_script_test.sh RUN_SH: the main job's own argument checks, and every
# script's --help (the table at the end). run.sh is run from a copy of the
# tree in which build.sh and the build's wine-run only write down how they
# were called, so the test sees whether anything would have been built and
# what the host would have been given.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/scripts/run_script_test.sh RUN_SH

Checks the main job's script RUN_SH (scripts/run.sh) and, beside it,
build.sh and every script's --help: each is run from a copy in a temporary
folder of its own (removed when it ends) in which the set-up, the build, Wine
and the tools they call only write down how they were called. Writes nothing
outside that folder. The test run_script_test runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "run_script_test: unknown option $1 (see tests/scripts/run_script_test.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 1 ] || { echo "run_script_test: give RUN_SH (see tests/scripts/run_script_test.sh --help)" >&2; exit 2; }
run_sh=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "run_script_test: $*" >&2; failed=1; }

mkdir -p "$work/tree/scripts" "$work/build/bin" "$work/docs/a folder"
cp "$run_sh" "$work/tree/scripts/run.sh"
log="$work/log"
printf '#!/usr/bin/env bash\necho "build $*" >>"%s"\n' "$log" >"$work/tree/scripts/build.sh"
# The 32-bit host (build/x86/bin) is written down as x86-host. A listing is
# the dpi line of the settings file the plug-in would read: the one beside it
# (--plugin, or the host's own in build/bin or build/x86/bin), or the default.
cat >"$work/build/wine-run" <<EOF
#!/usr/bin/env bash
case "\$1" in */x86/*) who=x86-host ;; *) who=host ;; esac
settings=\$(dirname "\$1")/morvane.ini
shift
echo "\$who \$*" >>"$log"
if [ "\$1" = --plugin ]; then
  plugin=\${2#Z:}
  settings=\$(dirname "\${plugin//\\\\//}")/morvane.ini
  shift 2
fi
[ "\$1" != list ] || grep -s '^dpi=' "\$settings" || echo dpi=300
EOF
chmod +x "$work/tree/scripts/build.sh" "$work/build/wine-run"
mkdir -p "$work/build/x86/bin"
: >"$work/build/x86/bin/morvane.spi"
: >"$work/build/x86/bin/pdfium-morvane.dll"
: >"$work/build/bin/sample.pdf"
: >"$work/docs/my.pdf"
: >"$work/docs/other.pdf"
: >"$work/a-file"
export MORVANE_BUILD_DIR="$work/build"
win() { printf 'Z:%s' "${1//\//\\}"; }
sample=$(win "$work/build/bin/sample.pdf")
mine=$(win "$work/docs/my.pdf")
out=$(win "$work/tree/out")  # the default, out/ in the tree

# check STATUS OUTPUT-PART EXPECTED-LOG -- ARGS...: runs run.sh with ARGS in
# docs/; its exit status, a part of its output, and the calls it made.
check() {
  local status=$1 part=$2 expected=$3 got=0
  shift 4
  rm -f "$log"
  (cd "$work/docs" && "$work/tree/scripts/run.sh" "$@") >"$work/output" 2>&1 || got=$?
  [ "$got" = "$status" ] || fail "run.sh $*: exit status $got, not $status: $(cat "$work/output")"
  [ -z "$part" ] || grep -qF -- "$part" "$work/output" || fail "run.sh $*: no \"$part\" in: $(cat "$work/output")"
  [ "$(cat "$log" 2>/dev/null)" = "$expected" ] || fail "run.sh $*: made the calls
$(cat "$log" 2>/dev/null)
and not
$expected"
}
built="build --target morvane morvane-host sample morvane_x86-main"
x86="x86-host --plugin $(win "$work/build/x86/main-job/morvane.spi")"

# Mistakes are caught before anything is set up or built.
check 0 "usage: ./scripts/run.sh [FILE] [OPTIONS]" "" -- --help
check 0 "--pages LIST" "" -- my.pdf -h
check 2 "run: unknown option --bogus (see ./scripts/run.sh --help)" "" -- --bogus
check 2 "run: --pages needs a value" "" -- my.pdf --pages
check 2 "run: --password needs a value" "" -- --password
check 2 "run: give one FILE, not both my.pdf and other.pdf" "" -- my.pdf other.pdf
check 1 "run: missing.pdf does not exist" "" -- missing.pdf
check 1 "run: a folder is a folder, not a file" "" -- "a folder"
MORVANE_OUT_DIR="$work/a-file" check 1 "run: $work/a-file is a file, not a folder" "" --
MORVANE_OUT_DIR="$work/a-file/pages" check 1 "run: cannot make the output folder $work/a-file/pages" "" --
# Page lists that no document can take, refused with the other mistakes; a
# page beyond the last is for the host to find, after the listing.
for pages in abc 0 0-3 3-1 1,,2 1, -2 2-x 1-0 12345678901 1000000001 5-3,7; do
  check 2 "run: --pages $pages: " "" -- my.pdf --pages "$pages"
done

# The file may come before or after the options; the listing gets only the
# options that are not extract's own, and so does the listing of the 32-bit
# host that is compared with the 64-bit one.
check 0 "" "$built
host list $sample
host extract $sample $out --replace
host list $sample
$x86 list $sample" --
check 0 "" "$built
host list $mine
host extract $mine $out --replace --pages 1
host list $mine
$x86 list $mine" -- --pages 1 my.pdf
check 0 "" "$built
host list $mine --password secret --narrow
host extract $mine $out --replace --password secret --memory --narrow
host list $mine --password secret --narrow
$x86 list $mine --password secret --narrow" -- my.pdf -- --password secret --memory --narrow
[ -d "$work/tree/out" ] || fail "run.sh made no output folder"
for pages in 1-3,7 5- 0001 1000000000 2-2,1; do
  check 0 "" "$built
host list $mine
host extract $mine $out --replace --pages $pages
host list $mine
$x86 list $mine" -- my.pdf --pages "$pages"
done

# Both modules list with the settings of build/bin/morvane.ini, whatever the
# x86 module's own settings file says, and that file is left alone.
sample_run="$built
host list $sample
host extract $sample $out --replace
host list $sample
$x86 list $sample"
printf '[UserSetting]\r\ndpi=150\r\n[SystemSetting]\r\npw=kept\r\n' >"$work/build/bin/morvane.ini"
check 0 "the same listing" "$sample_run" --
printf '[UserSetting]\r\ndpi=600\r\n' >"$work/build/x86/bin/morvane.ini"
check 0 "the same listing" "$sample_run" --
[ "$(cat "$work/build/x86/bin/morvane.ini")" = "$(printf '[UserSetting]\r\ndpi=600\r\n')" ] ||
  fail "run.sh changed build/x86/bin/morvane.ini"
cmp -s "$work/build/bin/morvane.ini" "$work/build/x86/main-job/morvane.ini" ||
  fail "the x86 module did not get the settings of build/bin/morvane.ini"
# Without a settings file, neither module has one.
rm "$work/build/bin/morvane.ini"
check 0 "the same listing" "$sample_run" --
[ ! -e "$work/build/x86/main-job/morvane.ini" ] || fail "an x86 settings file left from an earlier run"

[ "$(usage_lines=$("$work/tree/scripts/run.sh" --help | wc -l); echo "$usage_lines")" -le 24 ] ||
  fail "the usage is longer than a screen"
# Every script of the tree, run with --help or -h, prints its usage and does
# nothing else; an unknown option is refused (exit status 2) before any work.
# Each runs from a copy of the tree, with every tool that the scripts run
# (CMake, CTest, apt, dpkg, sudo, Wine, Python, the archivers, mount, nm...)
# on PATH as a stand-in that only writes down its call, and with the build
# folder, Wine prefix, home and temporary folder inside the test's folder,
# which must be the same file for file after the run.
src=$(cd "$(dirname "$run_sh")/.." && pwd)
python=$(command -v python3)
help="$work/help"
mkdir -p "$help/tree" "$help/bin" "$help/home" "$help/tmp" "$help/build"
for folder in scripts bench samples tests cmake; do cp -r "$src/$folder" "$help/tree/"; done
calls="$work/calls"
stand_ins=(cmake ctest cpack apt-get apt apt-cache sudo dpkg dpkg-query dpkg-deb wine wine64 wineserver
  python3 pip pip3 unzip zip mount umount mountpoint localedef nm x86_64-w64-mingw32-nm i686-w64-mingw32-nm
  flock fincore make git gs pdftoppm mutool qpdf curl wget)
for tool in "${stand_ins[@]}"; do
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n' "$tool" "$calls" >"$help/bin/$tool"
  chmod +x "$help/bin/$tool"
done
scripts=(
  scripts/apt-ensure.sh scripts/build.sh scripts/fetch-pdfium.sh scripts/run.sh scripts/setup.sh
  scripts/test.sh scripts/wine.sh scripts/check_rooms.py
  bench/run.sh bench/make_docs.py bench/server_requests.py
  samples/make_sample.py tests/fixtures/make_fixtures.py
  tests/release/zip_test.sh tests/scripts/run_script_test.sh tests/scripts/settings_docs_test.py
  tests/support/compare_architectures.sh tests/support/ctest_fixtures.sh tests/support/locale_run.sh
  tests/support/no_exceptions.sh tests/support/pe_tables.py tests/support/run_to_end.sh
  tests/support/run_to_end_test.sh tests/support/temp_cleanup_test.sh cmake/stdcall_def.sh)
# No script of the tree is left out of the table.
for folder in scripts bench samples tests cmake host src docs; do
  [ -d "$src/$folder" ] && find "$src/$folder" -type f ! -name '*.in'
done | while read -r file; do
  [ "$(head -c 2 "$file")" = '#!' ] || continue
  relative=${file#"$src/"}
  [[ " ${scripts[*]} " == *" $relative "* ]] || echo "$relative"
done >"$work/unlisted"
[ ! -s "$work/unlisted" ] || fail "scripts that the --help table leaves out: $(tr '\n' ' ' <"$work/unlisted")"
state() { find "$help" -printf '%y %P %s %T@\n' | sort; }
# run_help SCRIPT ARGS...: runs SCRIPT as a user would (bash or Python) in the
# copy, its output into $work/output; prints its exit status.
run_help() {
  local script=$1 status=0
  shift
  local runner=(bash)
  [ "${script%.py}" = "$script" ] || runner=("$python")
  (cd "$help/tree" && env PATH="$help/bin:$PATH" HOME="$help/home" TMPDIR="$help/tmp" \
     MORVANE_BUILD_DIR="$help/build" MORVANE_OUT_DIR="$help/out" WINEPREFIX="$help/prefix" \
     LOCPATH="$help/locales" PYTHONDONTWRITEBYTECODE=1 MORVANE_BENCH_ARCH= \
     "${runner[@]}" "$script" "$@") >"$work/output" 2>&1 </dev/null || status=$?
  echo "$status"
}
for script in "${scripts[@]}"; do
  name=$(basename "$script")
  for option in --help -h --no-such-option; do
    rm -f "$calls"
    before=$(state)
    status=$(run_help "$script" "$option")
    after=$(state)
    if [ "$option" = --no-such-option ]; then
      [ "$status" = 2 ] || fail "$script $option: exit status $status, not 2: $(head -5 "$work/output")"
      grep -qF -- "unknown option --no-such-option" "$work/output" ||
        fail "$script $option does not name the unknown option: $(head -5 "$work/output")"
    else
      [ "$status" = 0 ] || fail "$script $option: exit status $status, not 0: $(head -5 "$work/output")"
      head -1 "$work/output" | grep -q "^usage: .*$name" || fail "$script $option: no usage line naming $name: $(head -3 "$work/output")"
      grep -q -- "-h, --help" "$work/output" || fail "$script $option: its usage does not list -h, --help"
      [ "$(grep -c . "$work/output")" -ge 4 ] || fail "$script $option: a usage of fewer than four lines"
    fi
    [ ! -s "$calls" ] || fail "$script $option ran: $(tr '\n' ';' <"$calls")"
    [ "$before" = "$after" ] || fail "$script $option wrote: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | head -5 | tr '\n' ';')"
  done
done

# test.sh hands CTest the options that choose and run tests, and refuses any
# other before it sets up or builds; build.sh does so with those of
# `cmake --build`. Both run from a copy whose set-up and build only write
# down their calls (test.sh's build.sh too).
cp "$help/tree/scripts/build.sh" "$work/real-build.sh"
printf '#!/usr/bin/env bash\necho "$(basename "$0") $*" >>"%s"\n' "$calls" >"$help/tree/scripts/setup.sh"
cp "$help/tree/scripts/setup.sh" "$help/tree/scripts/build.sh"
jobs=$(nproc)
# check_passes SCRIPT STATUS EXPECTED-CALLS ARGS...
check_passes() {
  local script=$1 want=$2 expected=$3 status
  shift 3
  rm -f "$calls"
  status=$(run_help "$script" "$@")
  [ "$status" = "$want" ] || fail "$script $*: exit status $status, not $want: $(head -3 "$work/output")"
  [ "$(cat "$calls" 2>/dev/null)" = "$expected" ] || fail "$script $*: made the calls
$(cat "$calls" 2>/dev/null)
and not
$expected"
}
check_passes scripts/test.sh 0 "setup.sh 
build.sh 
ctest --output-on-failure -j $jobs" 
check_passes scripts/test.sh 0 "setup.sh 
build.sh 
ctest --output-on-failure -j $jobs -E load_test -R -x86 -j8 --output-on-failure -V --repeat until-fail:2 -N" \
  -E load_test -R -x86 -j8 --output-on-failure -V --repeat until-fail:2 -N
check_passes scripts/test.sh 0 "setup.sh 
build.sh 
ctest --output-on-failure -j $jobs -j 4 -L x --no-tests=error" -j 4 -L x --no-tests=error
for args in "--bogus" "-E" "-R x --verbose-typo" "stray" "-j 4 --build-and-test" "-S script.cmake"; do
  read -r -a words <<<"$args"
  check_passes scripts/test.sh 2 "" "${words[@]}"
done
cp "$work/real-build.sh" "$help/tree/scripts/build.sh"
check_passes scripts/build.sh 0 "setup.sh 
cmake -S $help/tree -B $help/build -DCMAKE_BUILD_TYPE=Release
cmake --build $help/build -j $jobs --target morvane morvane-host -j 4 -- -k" --target morvane morvane-host -j 4 -- -k
check_passes scripts/build.sh 2 "" --target morvane --trget
check_passes scripts/build.sh 2 "" -x

[ "$failed" = 0 ] && echo "run_script_test: run.sh checks its arguments first and hands the host its options; the --help of ${#scripts[@]} scripts does nothing else; test.sh and build.sh refuse unknown options"
exit "$failed"
