#!/usr/bin/env bash
# run_to_end.sh RESULT COMMAND [ARGS...]: runs one test program and passes it
# only when it ran to its end and said so. Every test of the suite runs through
# it: a Wine program whose server goes away exits 0 with its output lost, and
# its exit status alone would pass it.
#   RESULT gtest    a GoogleTest program: its summary line ("[  PASSED  ] 3 tests.")
#   RESULT PATTERN  a script: its last line of output matches PATTERN (an
#                   extended regular expression)
# The output goes on as it comes. An exit status other than 0 is passed on as
# it is (77: skipped), said when nothing was written; 0 without the result is a
# failure (status 1) that says so.
set -uo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/run_to_end.sh RESULT COMMAND [ARGS...]

Runs COMMAND with ARGS and passes it only when it ran to its end and said so:
RESULT gtest wants a GoogleTest summary line and the program's own mark of its
end after it (it marks its start and end with its process id, so that the
summary of a copy it started as a child cannot pass it); any other RESULT is an extended
regular expression that the last line of output must match. The output goes
on as it comes; it writes a line of its own only when the program failed
and wrote nothing, or exited 0 without its result. Every test of the suite
runs through it.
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
program=""    # the process id of the first program to mark its start
ended=""      # how that program marked its end
last=""
{ "$@" 2>&1; echo "$mark$?"; } | while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    "$mark"*) status=${line#"$mark"}; continue ;;
    *"$mark"*) status=${line##*"$mark"}; line=${line%"$mark"*} ;;  # after a last line without its line end
  esac
  printf '%s\n' "$line"
  line=${line%$'\r'}  # a Windows program's line end
  [ -n "${line//[[:space:]]/}" ] && last=$line
  [[ "$line" =~ ^\[\ \ PASSED\ \ \]\ [0-9]+\ tests?\. ]] && summary=1
  if [[ "$line" =~ ^\[\ program\ \ \]\ ([0-9]+)\ (started|ended|ended\ failing)$ ]]; then
    if [ -z "$program" ] && [ "${BASH_REMATCH[2]}" = started ]; then
      program=${BASH_REMATCH[1]}
    elif [ "${BASH_REMATCH[1]}" = "$program" ] && [ "${BASH_REMATCH[2]}" != started ]; then
      ended=${BASH_REMATCH[2]}
    fi
  fi
done
[ -n "$status" ] || status=1
if [ "$status" != 0 ]; then
  # Said so that a run that never started (Wine gone, the program not found)
  # does not read as an empty log.
  [ -n "$last" ] || echo "no result: the program exited with status $status and wrote nothing"
  exit "$status"
fi
if [ "$result" = gtest ]; then
  # The summary alone may be a child's: a program that starts copies of itself
  # shares its output with them. The first program to mark its start
  # ("[ program  ] ID started", tests/support/program/program_end_mark.cpp)
  # is the one started here, and it must mark its end too.
  if [ "$summary" = 1 ] && [ "$ended" = ended ]; then exit 0; fi
  if [ "$summary" = 1 ] && [ -n "$program" ]; then
    echo "no result: the program did not run to its end (program $program did not mark a passing end after its summary: the summary is a child's)"
    exit 1
  fi
  echo "no result: the program did not run to its end (it exited 0 without its summary line)"
else
  [[ "$last" =~ $result ]] && exit 0
  echo "no result: the program did not run to its end (it exited 0, and its last line is not its own final line)"
fi
exit 1
