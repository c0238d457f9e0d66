#!/usr/bin/env bash
# run_to_end.sh RESULT COMMAND [ARGS...]: runs one test program and passes it
# only when it ran to its end and said so. Every test of the suite runs through
# it: a Wine program whose server goes away exits 0 with its output lost, and
# its exit status alone would pass it.
#   RESULT gtest    a GoogleTest program: its summary line ("[  PASSED  ] 3 tests.")
#   RESULT PATTERN  a script: its last line of output matches PATTERN (an
#                   extended regular expression)
# The output goes on as it comes. An exit status other than 0 is passed on as
# it is (77: skipped); 0 without the result is a failure (status 1) that says so.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/run_to_end.sh RESULT COMMAND [ARGS...]

Runs COMMAND with ARGS and passes it only when it ran to its end and said so:
RESULT gtest wants a GoogleTest summary line, any other RESULT is an extended
regular expression that the last line of output must match. The output goes
on as it comes; writes nothing. Every test of the suite runs through it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "run_to_end: unknown option $1 (see tests/support/run_to_end.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "run_to_end: give RESULT COMMAND (see tests/support/run_to_end.sh --help)" >&2; exit 2; }
shopt -s lastpipe
result=$1
shift
# The program's exit status follows its output on a line of its own, with a
# mark that no output line of its own carries.
mark="run_to_end-status-$$-$RANDOM:"
status=""
summary=0
runs=0
last=""
{ "$@" 2>&1; echo "$mark$?"; } | while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "$mark"*) status=${line#"$mark"}; continue ;;
    *"$mark"*) status=${line##*"$mark"}; line=${line%"$mark"*} ;;  # after a last line without its line end
  esac
  printf '%s\n' "$line"
  line=${line%$'\r'}  # a Windows program's line end
  [ -n "${line//[[:space:]]/}" ] && last=$line
  [[ "$line" =~ ^\[==========\]\ Running\ [0-9]+\ tests? ]] && runs=$((runs + 1))
  [[ "$line" =~ ^\[\ \ PASSED\ \ \]\ [0-9]+\ tests?\. ]] && summary=$((summary + 1))
done
[ -n "$status" ] || status=1
[ "$status" = 0 ] || exit "$status"
if [ "$result" = gtest ]; then
  # A program that starts copies of itself as children shares its output with
  # them: every program that began its tests must have printed its summary,
  # so a parent that died after its children ended is not passed on theirs.
  [ "$summary" -ge 1 ] && [ "$summary" -ge "$runs" ] && exit 0
  echo "no result: the program did not run to its end (it exited 0 without its summary line)"
else
  [[ "$last" =~ $result ]] && exit 0
  echo "no result: the program did not run to its end (it exited 0, and its last line is not its own final line)"
fi
exit 1
