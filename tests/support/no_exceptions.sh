#!/usr/bin/env bash
# no_exceptions.sh NM MODULE: the module carries none of the C++ runtime's
# exception machinery. Its code is built without exceptions; were a throwing
# library routine (operator new, a standard container) linked in, its throw
# would reach the host, and the runtime's emergency pool would be allocated at
# every load and never given back.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/no_exceptions.sh NM MODULE

Lists the symbols of MODULE with the nm program NM and fails when any of the
C++ runtime's exception machinery is among them. Writes nothing.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "no_exceptions: unknown option $1 (see tests/support/no_exceptions.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "no_exceptions: give NM MODULE (see tests/support/no_exceptions.sh --help)" >&2; exit 2; }
nm=$1
module=$2
symbols=$("$nm" "$module")
if [ -z "$symbols" ]; then
  echo "no symbols in $module to look at" >&2
  exit 1
fi
found=$(grep -E '__cxa_throw|__cxa_allocate_exception|_Unwind_RaiseException|emergency_pool' <<<"$symbols" || true)
if [ -n "$found" ]; then
  echo "exception machinery linked into $module:" >&2
  echo "$found" >&2
  exit 1
fi
echo "no exception machinery in $module"
