#!/usr/bin/env bash
# locale_run.sh LOCALE PROGRAM [ARGS...]: runs PROGRAM when the test set-up has
# made LOCALE under $LOCPATH; otherwise the run is skipped (exit status 77),
# with the reason. Wine takes its code page from LANG even when the locale is
# missing, so the program alone could not tell.
set -euo pipefail
locale=$1
shift
if [ ! -d "${LOCPATH:?LOCPATH must name the folder of the locales}/$locale" ]; then
  echo "SKIPPED: no $locale locale in $LOCPATH (localedef could not make it)"
  exit 77
fi
exec "$@"
