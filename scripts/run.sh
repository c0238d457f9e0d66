#!/usr/bin/env bash
# The main job: set-up, build, then show what the plug-in says about itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" --target morvane morvane-host
"$build/wine-run" "$build/bin/morvane-host.exe" info
