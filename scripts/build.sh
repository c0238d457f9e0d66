#!/usr/bin/env bash
# Sets up what is missing (scripts/setup.sh: the tools and pdfium.dll), then
# configures and builds into build/ (or $MORVANE_BUILD_DIR). Arguments go to
# `cmake --build`; the usage below (./scripts/build.sh --help) says what is
# built by default and how to build less.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"
usage() {
  cat <<'EOF'
usage: ./scripts/build.sh [ARGUMENTS FOR cmake --build]

Sets up what is missing (scripts/setup.sh), configures build/ and builds.
Without arguments it builds everything, for both architectures: the plug-ins
(build/bin/morvane.sph and build/x86/bin/morvane.spi), their command-line
hosts, the sample, and every test program of both test suites.

  ./scripts/build.sh --target morvane        only the 64-bit plug-in, morvane.sph
  ./scripts/build.sh --target morvane-host   only the 64-bit host (and its plug-in)
  ./scripts/build.sh --target morvane_x86    the 32-bit build, with its tests
  ./scripts/build.sh --target release        the release zip, both architectures

Other arguments go to `cmake --build` (--target/-t NAME..., -j/--parallel
[N], --config, --clean-first, -v/--verbose, and after -- the native tool's);
any other option is refused before anything is set up. It writes build/ (the
32-bit build in build/x86/) and, by scripts/setup.sh, installs apt packages
and puts pdfium.dll into third_party/.
  -h, --help   this text
MORVANE_BUILD_DIR names another build folder. Configured once with
cmake -S . -B build -DMORVANE_BUILD_X86=OFF, the folder leaves the 32-bit
build out from then on.
EOF
}
# The options of `cmake --build`, checked before anything is set up: it would
# refuse a mistyped one only after the set-up and the configure step.
for a in "$@"; do
  case "$a" in
    --) break ;;
    -h|--help) usage; exit 0 ;;
    -t|--target|-j|--parallel|-j[0-9]*|--parallel=[0-9]*|--config|--clean-first|-v|--verbose|--resolve-package-references=*) ;;
    -*)
      echo "build: unknown option $a (see ./scripts/build.sh --help)" >&2
      exit 2 ;;
  esac
done
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" "$@"
