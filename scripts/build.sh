#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh: the tools and pdfium.dll), then
# configures and builds into build/ (or $MORVANE_BUILD_DIR). Arguments go to
# `cmake --build`, e.g. --target release for the release zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
