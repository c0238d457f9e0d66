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
# As many test programs at a time as the machine has processors. Each test
# passes only when its program ran to its end and said so, and each has a time
# limit (tests/CMakeLists.txt), so a run neither hangs nor goes green on a
# program that never ran.
ctest --output-on-failure -j "$(nproc)" "$@"
