#!/usr/bin/env bash
# Set-up and clean-up steps of a test run, run by CTest as fixtures so that a
# plain `ctest` in the build folder runs the suite as scripts/test.sh does.
#   ctest_fixtures.sh BUILD wine-start|wine-stop|locale|mount|unmount
# Every step succeeds and ends with a line of its own ("mount: done"): what
# cannot be set up here (no root for the mounts, no locale definitions) makes
# the cases that need it skip, with their reason.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/ctest_fixtures.sh BUILD wine-start|wine-stop|locale|mount|unmount

One set-up or clean-up step of a test run in the build folder BUILD, as CTest
runs them: wine-start starts the Wine server of BUILD/wineprefix (making the
prefix, and removing test folders that earlier runs left there), wine-stop
ends it; locale makes the Japanese locale BUILD/locale/ja_JP.UTF-8; mount
mounts the small file systems BUILD/full-disk, BUILD/read-only and
BUILD/small-temp (as root only), unmount removes them.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "ctest_fixtures: unknown option $1 (see tests/support/ctest_fixtures.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "ctest_fixtures: give BUILD and a step (see tests/support/ctest_fixtures.sh --help)" >&2; exit 2; }
build=$1
step=$2
export WINEPREFIX="$build/wineprefix"
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

# The small file systems: full-disk (64 KiB, to fill), read-only, and
# small-temp (256 KiB, a temporary folder with little room). Each folder exists
# only while its file system is mounted; the tests look for the folder.
small_fs=("full-disk size=64k,mode=1777" "read-only size=16k,ro" "small-temp size=256k,mode=1777")

unmount_one() {
  local dir="$build/$1"
  if mountpoint -q "$dir" 2>/dev/null; then umount "$dir" || umount -l "$dir" || true; fi
  if ! mountpoint -q "$dir" 2>/dev/null; then rm -rf "$dir"; fi
}

case "$step" in
wine-start)
  # Creates the prefix once, then one persistent server for the whole run, so
  # each test program starts fast.
  "$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  # The temporary folders of the test programs of earlier runs. A program
  # removes its own at exit, but under Wine a module whose load failed stays
  # mapped and its folder stays behind; no program of this run has started yet.
  if [ -d "$WINEPREFIX/drive_c/users" ]; then
    find "$WINEPREFIX/drive_c/users" -mindepth 2 -maxdepth 5 -type d -name 'mvproc-*' -prune \
      -exec rm -rf {} + 2>/dev/null || true
  fi
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  echo "wine server started for $WINEPREFIX"
  ;;
wine-stop)
  "$wineserver" -k 2>/dev/null || true
  ;;
locale)
  # A Japanese locale of our own, so that one run can give Wine the ANSI code page 932.
  if [ -d "$build/locale/ja_JP.UTF-8" ]; then
    echo "Japanese locale present"
  elif mkdir -p "$build/locale" && localedef -i ja_JP -f UTF-8 "$build/locale/ja_JP.UTF-8" 2>/dev/null; then
    echo "Japanese locale made in $build/locale"
  else
    rm -rf "$build/locale/ja_JP.UTF-8"
    echo "no Japanese locale could be made: the cases that need code page 932 skip"
  fi
  ;;
mount)
  for fs in "${small_fs[@]}"; do
    read -r name options <<<"$fs"
    unmount_one "$name"
    if [ "$(id -u)" = 0 ] && mkdir -p "$build/$name" &&
       mount -t tmpfs -o "$options" "morvane-$name" "$build/$name" 2>/dev/null; then
      echo "$name mounted at $build/$name"
    else
      rm -rf "$build/$name"
      echo "$name not mounted (needs root): the cases that need it skip"
    fi
  done
  ;;
unmount)
  for fs in "${small_fs[@]}"; do
    read -r name _ <<<"$fs"
    unmount_one "$name"
  done
  ;;
*)
  echo "unknown step $step" >&2
  exit 2
  ;;
esac
echo "$step: done"
exit 0
