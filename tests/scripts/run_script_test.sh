#!/usr/bin/env bash
# run_script_test.sh RUN_SH: the main job's own argument checks. run.sh is run
# from a copy of the tree in which build.sh and the build's wine-run only write
# down how they were called, so the test sees whether anything would have been
# built and what the host would have been given.
set -euo pipefail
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
: >"$work/build/x86/bin/pdfium.dll"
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
# build.sh --help says what it builds, and sets up and builds nothing.
mkdir -p "$work/bt/scripts" "$work/bin"
cp "$(dirname "$run_sh")/build.sh" "$work/bt/scripts/build.sh"
printf '#!/usr/bin/env bash\necho "$(basename "$0") $*" >>"%s"\n' "$log" >"$work/bt/scripts/setup.sh"
cp "$work/bt/scripts/setup.sh" "$work/bin/cmake"
chmod +x "$work/bt/scripts/setup.sh" "$work/bin/cmake"
for help in --help -h; do
  rm -f "$log"
  status=0
  PATH="$work/bin:$PATH" "$work/bt/scripts/build.sh" "$help" >"$work/output" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "build.sh $help: exit status $status"
  [ ! -e "$log" ] || fail "build.sh $help set up or built: $(cat "$log")"
  for part in "usage: ./scripts/build.sh" "builds everything, for both architectures" \
              "--target morvane        only the 64-bit plug-in" "--target release"; do
    grep -qF -- "$part" "$work/output" || fail "build.sh $help: no \"$part\" in: $(cat "$work/output")"
  done
done

[ "$failed" = 0 ] && echo "run_script_test: run.sh checks its arguments first and hands the host its options; build.sh --help"
exit "$failed"
