#!/usr/bin/env bash
# compare_architectures.sh X64_BUILD X86_BUILD: the x86 module (morvane.spi)
# against the x64 one (morvane.sph), built from the same sources:
#   - their export tables are the same names, and their import tables the same
#     DLLs and functions, apart from the names the 32-bit system gives the
#     same thing (listed below);
#   - driven by the member dump of their own architecture, each from a folder
#     of its own with its engine and the same settings, over the x64 build's
#     fixture documents and damaged corpus, they hand back the same support
#     answers, listings, records (field by field, each in its own layout) and
#     images (length and SHA-256).
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/support/compare_architectures.sh X64_BUILD X86_BUILD

Compares the x86 module (X86_BUILD/bin/morvane.spi) with the x64 one
(X64_BUILD/bin/morvane.sph): their export and import tables, and, driven under
Wine by the member dump of each architecture from folders of their own, their
support answers, listings, records and images of the fixture documents.
Writes nothing outside a temporary folder of its own, removed when it ends.
The test x86_same_as_x64_test runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "compare_architectures: unknown option $1 (see tests/support/compare_architectures.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "compare_architectures: give X64_BUILD X86_BUILD (see tests/support/compare_architectures.sh --help)" >&2; exit 2; }
x64=$1
x86=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-arch.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "compare_architectures: $*" >&2; exit 1; }
win() { printf 'Z:%s' "${1//\//\\}"; }

# The tables. On 32-bit Windows msvcrt.dll exports its stream table as the
# data _iob instead of the function __iob_func, and user32.dll has no
# Get/SetWindowLongPtrW: those are the plain Get/SetWindowLongW there.
python3 "$here/pe_tables.py" "$x64/bin/morvane.sph" | grep -v '^machine' >"$work/x64.tables"
python3 "$here/pe_tables.py" "$x86/bin/morvane.spi" | grep -v '^machine' |
  sed 's/^import msvcrt\.dll!_iob$/import msvcrt.dll!__iob_func/;
       s/^import user32\.dll!GetWindowLongW$/import user32.dll!GetWindowLongPtrW/;
       s/^import user32\.dll!SetWindowLongW$/import user32.dll!SetWindowLongPtrW/' | sort >"$work/x86.tables"
grep -q '^export GetFileW$' "$work/x64.tables" || fail "no export table read from the x64 module"
grep -q '^import pdfium-morvane.dll!FPDF_LoadCustomDocument$' "$work/x86.tables" || fail "no import table read from the x86 module"
diff -u "$work/x64.tables" "$work/x86.tables" >"$work/tables.diff" ||
  { cat "$work/tables.diff" >&2; fail "the x86 module's export or import table is not the x64 module's"; }
echo "export and import tables: the same ($(grep -c '^export' "$work/x64.tables") exports, $(grep -c '^import' "$work/x64.tables") imports)"

fixtures="$x64/bin/fixtures"
[ -d "$fixtures/malformed" ] || fail "no damaged corpus in $fixtures"
# The two dumps run at the same time, both in the x64 build's prefix (a 64-bit
# prefix runs 32-bit programs too), sharing its temporary folder as any two
# hosts may.
pids=()
for arch in x64 x86; do
  build=$x64 module=morvane.sph
  [ "$arch" = x86 ] && build=$x86 module=morvane.spi
  mkdir "$work/$arch"
  cp "$build/bin/$module" "$build/bin/pdfium-morvane.dll" "$work/$arch/"
  printf '[UserSetting]\r\ndpi=100\r\n' >"$work/$arch/morvane.ini"
  "$x64/wine-run" "$build/bin/member_dump.exe" "$(win "$work/$arch/$module")" "$(win "$work/$arch.dump")" \
    "$(win "$fixtures")" "$(win "$fixtures/malformed")" </dev/null &
  pids+=($!)
done
for i in 0 1; do
  wait "${pids[$i]}" || fail "the $([ $i = 0 ] && echo x64 || echo x86) member dump failed"
done
files=$(grep -c '^== ' "$work/x64.dump")
images=$(grep -c 'image rc=0 length=[0-9]* sha256=[0-9a-f]\{64\}$' "$work/x64.dump" || true)
[ "$files" -ge 300 ] && [ "$images" -ge 20 ] || fail "too little dumped: $files files, $images images"
# One difference is the 32-bit address space's: a listing whose two copies
# (the cache's and the host's) need 1 GiB or more of the 2 GiB a 32-bit
# process has may be refused there with 4, out of memory, as designed; the
# narrow listing then too, and nothing more is asked.
python3 - "$work/x64.dump" "$work/x86.dump" <<'PY' || fail "the x86 module hands back something else than the x64 one"
import re, sys

def sections(path):
    out, name = {}, None
    for line in open(path, encoding="utf-8"):
        if line.startswith("== "):
            name = line[3:].rstrip("\n")
            out[name] = []
        else:
            out[name].append(line)
    return out

x64, x86 = sections(sys.argv[1]), sections(sys.argv[2])
if list(x64) != list(x86):
    sys.exit("not the same files dumped")
bad = 0
for name in x64:
    a, b = x64[name], x86[name]
    if a == b:
        continue
    count = next((int(m.group(1)) for m in map(re.compile(r"  (\d+) records sha256=").match, a) if m), 0)
    refused = [a[0], "wide listing rc=4\n", "narrow listing rc=4\n"]
    if b == refused and a[1] == "wide listing rc=0\n" and (count + 1) * 828 * 2 >= 1 << 30:
        print("%s: %d members, listing refused by the x86 module for its address space (4)" % (name, count))
        continue
    bad += 1
    print("%s differs:" % name, file=sys.stderr)
    for line in [l for l in a if l not in b][:5]:
        print("  x64 " + line.rstrip()[:200], file=sys.stderr)
    for line in [l for l in b if l not in a][:5]:
        print("  x86 " + line.rstrip()[:200], file=sys.stderr)
sys.exit(1 if bad else 0)
PY
echo "listings, records and images: the same for $files files ($images images)"
