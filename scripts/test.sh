#!/usr/bin/env bash
# The whole test suite: set-up, build, then CTest in the build folder. The Wine
# server, the Japanese locale and the small file systems are CTest fixtures
# (tests/support/ctest_fixtures.sh), so a plain `ctest` there does the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
# At most four test programs at a time: with many more starting at once, Wine
# now and then loses a suite's server under its first programs, which then
# wait for ever.
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
ctest --output-on-failure -j "$jobs" "$@"
