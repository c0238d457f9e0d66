#!/usr/bin/env bash
# apt-ensure.sh [--no-recommends] PACKAGE...: installs with apt-get those of
# the packages that are not installed yet; does nothing when all are.
set -euo pipefail
extra=()
if [ "${1:-}" = "--no-recommends" ]; then extra=(--no-install-recommends); shift; fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq "${extra[@]}" "${missing[@]}" </dev/null
