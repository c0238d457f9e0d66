#!/usr/bin/env bash
# temp_cleanup_test.sh BUILD WINE_RUN PROGRAM: the start of a run (the
# clean-temp step of ctest_fixtures.sh) removes the temporary folders that
# test programs which have ended left behind, and never the folder of one that
# is still at work: PROGRAM (private_folders_test) holds its folder, with its
# module copy loaded, while the step runs beside the folders planted here.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/temp_cleanup_test.sh BUILD WINE_RUN PROGRAM

Shows that the start of a test run (the clean-temp step of
tests/support/ctest_fixtures.sh) removes the temporary folders of test
programs that have ended and never the folder of one still at work: PROGRAM
(private_folders_test, run under Wine by WINE_RUN) holds its folder while the
step runs beside folders planted in the prefix's temporary folder under BUILD.
Writes only a BUILD/temp-cleanup.* folder and the planted folders, and removes
them at its end. The test temp_cleanup_test runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "temp_cleanup_test: unknown option $1 (see tests/support/temp_cleanup_test.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 3 ] || { echo "temp_cleanup_test: give BUILD WINE_RUN PROGRAM (see tests/support/temp_cleanup_test.sh --help)" >&2; exit 2; }
build=$1
wine_run=$2
program=$3
here=$(cd "$(dirname "$0")" && pwd)

hold=$(mktemp -d "$build/temp-cleanup.XXXXXX")
planted=()
holder=""
finish() {
  touch "$hold/release"
  [ -n "$holder" ] && wait "$holder" 2>/dev/null
  rm -rf -- "$hold" "${planted[@]}"
}
trap finish EXIT
fail() {
  echo "temp_cleanup_test: $*"
  [ -f "$hold/out.txt" ] && sed 's/^/  holder: /' "$hold/out.txt"
  exit 1
}

MORVANE_HOLD_FOLDER="Z:${hold//\//\\}" "$wine_run" "$program" --gtest_filter=PrivateFoldersHold.UntilReleased \
  >"$hold/out.txt" 2>&1 &
holder=$!
for _ in $(seq 600); do
  [ -s "$hold/folder.txt" ] && break
  kill -0 "$holder" 2>/dev/null || break
  sleep 0.1
done
[ -s "$hold/folder.txt" ] || fail "the holding program did not say where its folder is"
# C:\users\<user>\Temp\mvproc-... in the prefix's drive_c.
windows=$(tr -d '\r\n' <"$hold/folder.txt")
relative=${windows#[Cc]:\\}
folder="$build/wineprefix/drive_c/${relative//\\//}"
[ -f "$folder/owner.lock" ] || fail "no owner's mark in $folder"
temp=$(dirname "$folder")

# As a program leaves its folder at exit: its mark, which nobody holds now,
# and the engine that Wine kept loaded. One from before the marks, not changed
# for two minutes. One that a program is making this moment, its mark not made yet.
ended="$temp/mvproc-ended-$$"
older="$temp/mvproc-older-$$"
making="$temp/mvproc-making-$$"
planted=("$ended" "$older" "$making")
mkdir -p "$ended/plugin" "$older/plugin" "$making" || fail "cannot plant folders in $temp"
touch "$ended/owner.lock" "$ended/plugin/pdfium-morvane.dll" "$older/plugin/pdfium-morvane.dll"
touch -d '2 minutes ago' "$older"

step=$(bash "$here/ctest_fixtures.sh" "$build" clean-temp 2>&1) || fail "the clean-up step failed: $step"
[ -f "$folder/owner.lock" ] || fail "the folder of a running program was removed ($step)"
[ -n "$(ls -A "$folder/plugin" 2>/dev/null)" ] || fail "the running program's module copy was removed ($step)"
[ ! -e "$ended" ] || fail "a folder whose owner has ended was kept ($step)"
[ ! -e "$older" ] || fail "a folder from before the marks was kept ($step)"
[ -d "$making" ] || fail "a folder being made was removed ($step)"

touch "$hold/release"
wait "$holder"
status=$?
holder=""
[ "$status" = 0 ] && grep -q '^\[  PASSED  \] 1 test' "$hold/out.txt" ||
  fail "the holding program did not end well (status $status)"
echo "temp_cleanup_test: the start of a run removes the folders of ended programs only"
