#!/usr/bin/env bash
# The whole test suite: set-up, build, then every test program under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

export WINEPREFIX="$build/wineprefix"
wineserver=/usr/lib/wine/wineserver
"$build/wine-run" cmd /c exit >/dev/null 2>&1 || true   # creates the prefix once
# One persistent wineserver for the whole run, so each test program starts fast.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
"$wineserver" -p 2>/dev/null || true
full_disk="$build/full-disk"
mounted=
read_only="$build/read-only"
mounted_ro=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$mounted" ]; then umount "$full_disk" || true; fi
  if [ -n "$mounted_ro" ]; then umount "$read_only" || true; fi
}
trap cleanup EXIT
# A tiny file system for the failed-write test, where we may mount one (as root);
# the test skips without it. Wine sees the Linux root as drive Z:.
if [ "$(id -u)" = 0 ] && mkdir -p "$full_disk" &&
   mount -t tmpfs -o size=64k,mode=1777 morvane-full "$full_disk" 2>/dev/null; then
  mounted=1
  export MORVANE_FULL_DISK="Z:${full_disk//\//\\}"
fi
# And a read-only one, for destination and temporary folders that refuse writes.
if [ "$(id -u)" = 0 ] && mkdir -p "$read_only" &&
   mount -t tmpfs -o size=16k,ro morvane-ro "$read_only" 2>/dev/null; then
  mounted_ro=1
  export MORVANE_READONLY_DIR="Z:${read_only//\//\\}"
fi
# A Japanese locale of our own, so that one run can give Wine the ANSI code page 932.
if [ ! -d "$build/locale/ja_JP.UTF-8" ]; then
  mkdir -p "$build/locale"
  localedef -i ja_JP -f UTF-8 "$build/locale/ja_JP.UTF-8" 2>/dev/null || true
fi
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
