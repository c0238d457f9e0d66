#!/usr/bin/env bash
# stdcall_def.sh NM LIBRARY IN.def OUT.def MODULE-FILE
#
# 32-bit builds only. The entry points are __stdcall (WINAPI), whose symbols
# carry the size of their arguments (_GetFileW@24), while the export list
# names them undecorated, as hosts look them up. This writes the list for the
# i686 linker with each name bound to its symbol as the compiled code in
# LIBRARY defines it ("GetFileW = GetFileW@24": exported as GetFileW), and the
# LIBRARY line naming MODULE-FILE. A name that LIBRARY does not define as a
# __stdcall function is an error.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: cmake/stdcall_def.sh NM LIBRARY IN.def OUT.def MODULE-FILE

For 32-bit builds: writes OUT.def, the export list IN.def with each name bound
to the __stdcall symbol that LIBRARY (read with the nm program NM) defines,
and its LIBRARY line naming MODULE-FILE. The build runs it; it writes only
OUT.def (and OUT.def.tmp on the way).
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "stdcall_def: unknown option $1 (see cmake/stdcall_def.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 5 ] || { echo "stdcall_def: give NM LIBRARY IN.def OUT.def MODULE-FILE (see cmake/stdcall_def.sh --help)" >&2; exit 2; }
nm=$1 library=$2 in=$3 out=$4 module=$5
symbols=$("$nm" "$library" 2>/dev/null | awk 'NF >= 2 && $(NF-1) == "T" { print $NF }' | sort -u)
tmp="$out.tmp"
: >"$tmp"
while IFS= read -r line || [ -n "$line" ]; do
  name=$(printf '%s' "$line" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//')
  case "$name" in
  LIBRARY*) echo "LIBRARY $module" >>"$tmp"; continue ;;
  ""|EXPORTS|\;*) echo "$line" >>"$tmp"; continue ;;
  esac
  decorated=$(printf '%s\n' "$symbols" | awk -v n="_$name@" 'index($0, n) == 1 { print substr($0, 2); exit }')
  [ -n "$decorated" ] || { echo "stdcall_def: $name is not defined as a __stdcall function in $library" >&2; rm -f "$tmp"; exit 1; }
  echo "    $name = $decorated" >>"$tmp"
done <"$in"
mv "$tmp" "$out"
