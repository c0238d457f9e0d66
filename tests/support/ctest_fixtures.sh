#!/usr/bin/env bash
# Set-up and clean-up steps of a test run, run by CTest as fixtures so that a
# plain `ctest` in the build folder runs the suite as scripts/test.sh does.
#   ctest_fixtures.sh BUILD wine-start|wine-stop|clean-temp|locale|mount|unmount
# Every step succeeds and ends with a line of its own ("mount: done"): what
# cannot be set up here (no root for the mounts, no locale definitions) makes
# the cases that need it skip, with their reason.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/ctest_fixtures.sh BUILD wine-start|wine-stop|clean-temp|locale|mount|unmount

One set-up or clean-up step of a test run in the build folder BUILD, as CTest
runs them: wine-start starts the Wine server of BUILD/wineprefix (making the
prefix, and removing test folders that earlier runs left there), wine-stop
ends it; clean-temp removes only those test folders (never one whose program
is still at work); locale makes the Japanese locale BUILD/locale/ja_JP.UTF-8; mount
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

# The temporary folders that test programs of earlier runs left behind
# (mvproc-*, tests/support/test_env.h): a program removes what it can of its
# own at exit, but Wine keeps the engine it loaded, and so the folder, until
# the process is gone. Another program (of a run started meanwhile, or one
# that started the server anew) may be at work in its own, so a folder goes
# only when its owner has ended: its owner's mark is there and no process
# holds it, nor anything else in the folder, open. The marks are looked for
# before the open files: a mark made in between was open when they were read.
# A folder without a mark (its owner is making it right now, or it is from
# before the marks) goes only once it has not changed for a minute.
clean_temp() {
  local users="$WINEPREFIX/drive_c/users"
  [ -d "$users" ] || return 0
  users=$(realpath "$users")
  if [ ! -r /proc/self/fd ]; then
    echo "temporary folders of test programs kept: no way to tell which are in use"
    return 0
  fi
  local folders=() marked=() held folder i
  mapfile -d '' folders < <(find "$users" -mindepth 2 -maxdepth 5 -type d -name 'mvproc-*' -prune -print0 2>/dev/null)
  for folder in "${folders[@]}"; do
    if [ -f "$folder/owner.lock" ]; then marked+=(1); else marked+=(0); fi
  done
  held=$(find /proc/[0-9]*/fd -maxdepth 1 -type l -lname "$users/*" -printf '%l\n' 2>/dev/null)
  local removed=0 kept=0
  for i in "${!folders[@]}"; do
    folder=${folders[$i]}
    if grep -qF -- "$folder/" <<<"$held" ||
       { [ "${marked[$i]}" = 0 ] && [ -n "$(find "$folder" -maxdepth 0 -newermt '1 minute ago' 2>/dev/null)" ]; }; then
      kept=$((kept + 1))
    else
      rm -rf -- "$folder" 2>/dev/null && removed=$((removed + 1))
    fi
  done
  echo "temporary folders of ended test programs removed: $removed; in use or too new to tell: $kept"
}

case "$step" in
wine-start)
  # Creates the prefix once, then one persistent server for the whole run, so
  # each test program starts fast.
  "$build/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  "$wineserver" -p </dev/null >/dev/null 2>&1 || true
  echo "wine server started for $WINEPREFIX"
  clean_temp
  ;;
clean-temp)
  clean_temp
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
