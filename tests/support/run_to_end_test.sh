#!/usr/bin/env bash
# run_to_end_test.sh WINE_RUN STAND_IN: the rule that a test passes only when
# its program ran to its end and said so, shown with a program standing in for
# a test program under Wine (tests/programs/stand_in.cpp), wrapped as every
# test of the suite is (run_to_end.sh).
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/run_to_end_test.sh WINE_RUN STAND_IN

Shows that run_to_end.sh passes a program only when it ran to its end, with
the stand-in program STAND_IN (tests/programs/stand_in.cpp) run under Wine by
WINE_RUN (build/wine-run). Writes nothing. The test run_to_end_test runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "run_to_end_test: unknown option $1 (see tests/support/run_to_end_test.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "run_to_end_test: give WINE_RUN STAND_IN (see tests/support/run_to_end_test.sh --help)" >&2; exit 2; }
wine_run=$1
stand_in=$2
wrapper="$(dirname "$0")/run_to_end.sh"
no_result="no result: the program did not run to its end"
failed=0

# check STATUS SAYS RESULT [ARGS...]: the wrapped stand-in, given ARGS, ends
# with STATUS, and its output holds SAYS (when not empty).
check() {
  local want=$1 says=$2 result=$3
  shift 3
  local output status
  output=$(bash "$wrapper" "$result" "$wine_run" "$stand_in" "$@" 2>&1)
  status=$?
  if [ "$status" != "$want" ] || { [ -n "$says" ] && ! grep -qF -- "$says" <<<"$output"; }; then
    echo "FAILED: result '$result', arguments '$*': status $status (expected $want), output:" >&2
    sed 's/^/  /' <<<"$output" >&2
    failed=1
  fi
}

#     status  says         result                arguments
check 1       "$no_result" gtest                                                      # silent, exit 0
check 1       "$no_result" gtest                 "[==========] 0 tests from 0 test suites ran."
start="[ program  ] 12 started"
child="[ program  ] 40 started"
check 0       ""           gtest                 "$start" "[==========] 1 test from 1 test suite ran. (5 ms total)" "[  PASSED  ] 1 test." "[ program  ] 12 ended"
check 0       ""           gtest                 "$start" "$child" "[  PASSED  ] 1 test." "[ program  ] 40 ended" "[  PASSED  ] 2 tests." "[ program  ] 12 ended"
check 1       "child's"    gtest                 "$start" "$child" "[  PASSED  ] 1 test." "[ program  ] 40 ended"   # died after its child
check 1       "child's"    gtest                 "$start" "[  PASSED  ] 1 test." "[ program  ] 12 ended failing"
check 1       "$no_result" gtest                 "[==========] 1 test from 1 test suite ran. (5 ms total)" "[  PASSED  ] 1 test."   # no marks
check 1       "FAILED  ]"  gtest                 "$start" "[  PASSED  ] 1 test." "[  FAILED  ] 1 test, listed below:" --status 1
check 77      "SKIPPED"    gtest                 "SKIPPED: no locale" --status 77
check 3       ""           gtest                 --status 3
check 3       "wrote nothing" gtest              --status 3
check 1       "$no_result" "^stand-in: done$"                                         # silent, exit 0
check 1       "$no_result" "^stand-in: done$"    "stand-in: done" "a line after it"
check 0       ""           "^stand-in: done$"    "stand-in: started" "stand-in: done"
[ "$failed" = 0 ] || exit 1
echo "run_to_end_test: a program that exits 0 without its own result is reported failed"
