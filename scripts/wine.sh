#!/usr/bin/env bash
# wine.sh PROGRAM [ARGS...]: runs a Windows program under wine64 in $WINEPREFIX.
# The prefix is created on first use with the null graphics driver, so dialogs
# work without a display. WINEDEBUG is quiet unless the caller sets it.
set -euo pipefail
usage() {
  cat <<'EOF'
usage: WINEPREFIX=FOLDER ./scripts/wine.sh PROGRAM [ARGS...]

Runs the Windows program PROGRAM (with ARGS, which go to it as they are)
under 64-bit Wine in the prefix FOLDER; the program's output and exit status
are its own. The prefix is made on first use (a lock beside it, FOLDER.lock,
lets one program at a time make it), with the null graphics driver so that
windows work without a display. WINEDEBUG is -all unless set. The build's
build/wine-run runs this with the build's own prefix, build/wineprefix.
A program that ends with a failing status before writing anything is
started once more (said on stderr when that run goes otherwise).
  -h, --help   this text (only as the first argument: later ones are PROGRAM's)
EOF
}
case "${1:-}" in
  -h|--help) usage; exit 0 ;;
  "") echo "wine: give the program to run (see ./scripts/wine.sh --help)" >&2; exit 2 ;;
  -*) echo "wine: unknown option $1 (see ./scripts/wine.sh --help)" >&2; exit 2 ;;
esac
: "${WINEPREFIX:?WINEPREFIX must name the prefix to use (see ./scripts/wine.sh --help)}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# winedbg disabled: a crashing program ends at once with its exception code.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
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
      # Wine's desktop was started before the driver was chosen: end this
      # server and its processes, so the next program starts them afresh.
      "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
      "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
      touch "$WINEPREFIX/.morvane-ready"
    fi
  )
fi
# Wine's helper processes (services, the desktop window's explorer) outlive the
# program and inherit its output. When the output is a pipe, as under CTest,
# the reader would wait for them; so the program writes to a file that is
# passed on once it has ended.
if [ -t 1 ] && [ -t 2 ]; then
  exec "$wine" "$@"
fi
out=$(mktemp "${TMPDIR:-/tmp}/wine-out.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/wine-err.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
run() { status=0; "$wine" "$@" >"$out" 2>"$err" || status=$?; }
run "$@"
# Under a busy Wine a program now and then ends with a failing status before
# it has written anything (before its own code has run; Wine's messages are
# off): it is started once more, and said so when that run went otherwise.
if [ "$status" != 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  first=$status
  run "$@"
  if [ "$status" != "$first" ] || [ -s "$out" ] || [ -s "$err" ]; then
    echo "wine: $1 ended with status $first before writing anything, and was started once more" >&2
  fi
fi
cat "$out"
cat "$err" >&2
exit "$status"
