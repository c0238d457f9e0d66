#!/usr/bin/env bash
# locale_run.sh LOCALE PROGRAM [ARGS...]: runs PROGRAM when the test set-up has
# made LOCALE under $LOCPATH; otherwise the run is skipped (exit status 77),
# with the reason. Wine takes its code page from LANG even when the locale is
# missing, so the program alone could not tell.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/locale_run.sh LOCALE PROGRAM [ARGS...]

Runs PROGRAM with ARGS when the test set-up has made LOCALE under $LOCPATH;
otherwise says why and exits 77 (skipped). Writes nothing itself.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "locale_run: unknown option $1 (see tests/support/locale_run.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "locale_run: give LOCALE PROGRAM (see tests/support/locale_run.sh --help)" >&2; exit 2; }
locale=$1
shift
if [ ! -d "${LOCPATH:?LOCPATH must name the folder of the locales}/$locale" ]; then
  echo "SKIPPED: no $locale locale in $LOCPATH (localedef could not make it)"
  exit 77
fi
exec "$@"
