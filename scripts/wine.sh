#!/usr/bin/env bash
# wine.sh PROGRAM [ARGS...]: runs a Windows program under wine64 in $WINEPREFIX.
# The prefix is created on first use with the null graphics driver, so dialogs
# work without a display. WINEDEBUG is quiet unless the caller sets it.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix to use}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

if [ ! -f "$WINEPREFIX/.morvane-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.morvane-ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 </dev/null || true
      "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
      touch "$WINEPREFIX/.morvane-ready"
    fi
  )
fi
exec "$wine" "$@"
