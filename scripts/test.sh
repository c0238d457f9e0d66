#!/usr/bin/env bash
# The whole test suite: set-up, build, then CTest in the build folder. The Wine
# server, the Japanese locale and the small file systems are CTest fixtures
# (tests/support/ctest_fixtures.sh), so a plain `ctest` there does the same.
# The arguments are checked before anything is set up or built: the usage
# below (./scripts/test.sh --help) says which go to CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"

usage() {
  cat <<'EOF'
usage: ./scripts/test.sh [CTEST OPTIONS]

Sets up what is missing (scripts/setup.sh: apt packages, pdfium.dll into
third_party/), builds everything into build/ (scripts/build.sh), then runs the
whole test suite of both architectures with CTest in build/, as many test
programs at a time as the machine has processors. Wine runs in build/wineprefix
and build/x86/wineprefix; each test program works in a folder of its own there,
removed when it ends. CTest writes its logs into build/Testing/.

  ./scripts/test.sh                      every test
  ./scripts/test.sh -E load_test         all but the load tests
  ./scripts/test.sh -R 'settings' -V     the tests whose names match, with their output

The options that choose and run tests go to CTest as they are: -R, -E, -L,
-LE, -FA, -FS, -FC, -I, -U, -N, -j, -V, -VV, -Q, -C, -O, --repeat,
--rerun-failed, --timeout, --stop-on-failure, --schedule-random and the
others of `ctest --help` that do so (its dashboard, script and build modes are
not). Any other option is refused before anything is set up or built.
  -h, --help   this text
MORVANE_BUILD_DIR names another build folder.
EOF
}
mistake() {
  echo "test: $* (see ./scripts/test.sh --help)" >&2
  exit 2
}
# CTest's options that choose and run tests: those that take a value, and
# those that take none. CTest itself passes over an option it does not know,
# so a mistyped one would run the whole suite.
with_value=" -R --tests-regex -E --exclude-regex -L --label-regex -LE --label-exclude
  -FA --fixture-exclude-any -FS --fixture-exclude-setup -FC --fixture-exclude-cleanup
  -I --tests-information -j --parallel -C --build-config -O --output-log --output-junit
  --repeat --repeat-until-fail --timeout --stop-time --test-load --max-width
  --test-output-size-passed --test-output-size-failed --test-output-truncation
  --resource-spec-file --test-dir "
without_value=" -U --union -N --show-only -V --verbose -VV --extra-verbose -Q --quiet
  --progress --debug --output-on-failure --stop-on-failure -F --rerun-failed
  --schedule-random --no-label-summary --no-subproject-summary --print-labels
  --no-compress-output --force-new-ctest-process "
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  a=${args[i]}
  case "$a" in
    -h|--help) usage; exit 0 ;;
    -j[0-9]*|--show-only=*|--no-tests=error|--no-tests=ignore) continue ;;
  esac
  if [[ "$with_value" == *" $a "* ]]; then
    # -j alone may go without its value, as in CTest.
    if [ "$a" = -j ] || [ "$a" = --parallel ]; then
      [[ "${args[i + 1]:-}" =~ ^[0-9]+$ ]] && i=$((i + 1))
      continue
    fi
    [ $((i + 1)) -lt ${#args[@]} ] || mistake "$a needs a value"
    i=$((i + 1))
  elif [[ "$without_value" == *" $a "* ]]; then
    :
  elif [ "${a#-}" != "$a" ]; then
    mistake "unknown option $a"
  else
    mistake "$a is not an option (CTest options only)"
  fi
done

"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
# As many test programs at a time as the machine has processors. Each test
# passes only when its program ran to its end and said so, and each has a time
# limit (tests/CMakeLists.txt), so a run neither hangs nor goes green on a
# program that never ran.
ctest --output-on-failure -j "$(nproc)" "$@"
