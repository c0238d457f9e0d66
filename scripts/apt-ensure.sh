#!/usr/bin/env bash
# apt-ensure.sh [--no-recommends] PACKAGE...: installs with apt-get those of
# the packages that are not installed yet; does nothing when all are.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: ./scripts/apt-ensure.sh [--no-recommends] PACKAGE...

Installs with apt-get (as root, or with sudo) those of the Debian packages
named that are not installed yet, after updating the package lists; does
nothing, and runs nothing of apt, when all of them are installed.
  --no-recommends   without the packages they recommend
  -h, --help        this text
EOF
}
extra=()
for a in "$@"; do
  case "$a" in
    -h|--help) usage; exit 0 ;;
  esac
done
if [ "${1:-}" = "--no-recommends" ]; then extra=(--no-install-recommends); shift; fi
for a in "$@"; do
  case "$a" in
    -*) echo "apt-ensure: unknown option $a (see ./scripts/apt-ensure.sh --help)" >&2; exit 2 ;;
  esac
done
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
