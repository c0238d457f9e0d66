#!/usr/bin/env bash
# The whole test suite: set-up, build, then every test program under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

export WINEPREFIX="$build/wineprefix"
mkdir -p "$WINEPREFIX"
wineserver=/usr/lib/wine/wineserver
# One persistent wineserver for the whole run, so each test program starts fast.
"$wineserver" -p 2>/dev/null || true
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$build/wine-run" cmd /c exit >/dev/null 2>&1 || true   # creates the prefix once
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
