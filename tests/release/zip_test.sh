#!/usr/bin/env bash
# zip_test.sh BUILD NAME: makes the release zip NAME.zip from the build in
# BUILD, checks its tree (one top-level folder NAME/, the files the guide lists,
# a stripped module, only the engine's Windows x64 notices), unpacks it into a
# fresh folder and runs the host it holds there: info, list, check and extract
# of the bundled sample, the plug-in and engine coming from the zip.
set -euo pipefail
build=$1
name=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
zip="$work/package/$name.zip"
[ -f "$zip" ] || fail "no $name.zip made"

# One top-level folder: unzipping spills nothing.
unzip -Z1 "$zip" | sort >"$work/entries"
if grep -v "^$name/" "$work/entries" >"$work/spilled"; then
  fail "entries outside $name/: $(tr '\n' ' ' <"$work/spilled")"
fi
sed "s|^$name/||" "$work/entries" >"$work/contents"
for f in morvane.sph pdfium.dll morvane-host.exe morvane.ini sample.pdf user-guide.md README.txt LICENSE \
         licenses/pdfium/BUILD_LICENSES/pdfium.txt licenses/pdfium/BUILD_LICENSES/freetype.txt \
         licenses/pdfium/BUILD_LICENSES/SHARED/Apache-2.0.txt \
         licenses/pdfium/BUILD_LICENSES/pbin_and_sbuild/brotli.txt \
         licenses/pdfium/BUILD_LICENSES/all_except_musl/llvm-libc.txt; do
  grep -qx "$f" "$work/contents" || fail "$f missing from the zip"
done
# Notices of engine builds other than the Windows x64 one stay out.
for other in android v8_xfa pbin_musl cibw_musl; do
  ! grep -q "/$other/" "$work/contents" || fail "notices of the $other builds do not belong in the zip"
done

fresh="$work/fresh"
mkdir "$fresh"
unzip -q "$zip" -d "$fresh"
[ "$(ls -A "$fresh")" = "$name" ] || fail "unpacking made more than $name/"
dir="$fresh/$name"

# The module and host are stripped: no symbol table, no debugging sections.
python3 - "$dir/morvane.sph" "$dir/morvane-host.exe" <<'PY' || fail "a packed binary is not stripped"
import struct, sys
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    symbols_at, symbols = struct.unpack_from("<II", data, pe + 4 + 8)
    count = struct.unpack_from("<H", data, pe + 4 + 2)[0]
    optional = struct.unpack_from("<H", data, pe + 4 + 16)[0]
    sections = pe + 24 + optional
    names = [data[sections + 40 * i: sections + 40 * i + 8].rstrip(b"\0") for i in range(count)]
    debug = [n for n in names if n.startswith(b"/") or n.startswith(b".debug")]
    if symbols_at or symbols or debug:
        sys.exit("%s: %d symbols, sections %s" % (path, symbols, debug))
PY
[ "$(stat -c %s "$dir/morvane.sph")" -lt "$(stat -c %s "$build/bin/morvane.sph")" ] ||
  fail "the packed module is not smaller than the build's"

tr -d '\r' <"$dir/morvane.ini" | grep -q '^dpi=300$' || fail "morvane.ini has no dpi setting"
# Every text file, ours and the engine's notices, is for Notepad: Windows line
# ends only. Only the binaries and the sample document are not text.
python3 - "$dir" <<'PY' || fail "text files without Windows line ends"
import os, sys
bad = []
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        if name.endswith((".sph", ".dll", ".exe", ".pdf")):
            continue
        data = open(os.path.join(folder, name), "rb").read()
        rest = data.replace(b"\r\n", b"")
        if b"\n" in rest or b"\r" in rest:
            bad.append(os.path.relpath(os.path.join(folder, name), sys.argv[1]))
if bad:
    sys.exit("not CRLF: " + " ".join(sorted(bad)))
PY
# README.txt: the files and where they go.
for phrase in morvane.sph pdfium.dll morvane-host 'dpi=' 'pw=' 'both files' '%TEMP%\morvane'; do
  grep -qF -- "$phrase" "$dir/README.txt" || fail "README.txt does not mention $phrase"
done

win() { printf 'Z:%s' "${1//\//\\}"; }
host=("$build/wine-run" "$dir/morvane-host.exe")
"${host[@]}" list "$(win "$dir/sample.pdf")" >"$work/list.txt" || fail "list failed: $(cat "$work/list.txt")"
cat "$work/list.txt"
for i in 0 1 2 3; do
  grep -q "^sample00$i.bmp  *1454166 " "$work/list.txt" || fail "page $i missing from the listing"
done
grep -q '^4 members' "$work/list.txt" || fail "the listing does not count 4 members"
grep -qF "$(win "$dir/morvane.sph")" <("${host[@]}" info) || fail "info does not name the unpacked plug-in"
"${host[@]}" check "$(win "$dir/sample.pdf")" >/dev/null || fail "check failed"
"${host[@]}" extract "$(win "$dir/sample.pdf")" "$(win "$dir/pages")" --pages 2 >/dev/null || fail "extract failed"
[ "$(head -c 2 "$dir/pages/sample001.bmp")" = BM ] || fail "the extracted page is not a BMP image"
[ "$(stat -c %s "$dir/pages/sample001.bmp")" = 1454166 ] || fail "the extracted page has the wrong size"

# The commands the guide and README.txt give work as written, each in the
# folder the zip unpacks into, unpacked afresh (a command prompt opened there).
examples=$({ grep -h '^morvane-host ' "$dir/user-guide.md"; grep -h '^ *morvane-host ' "$dir/README.txt"; } |
  tr -d '\r' | sed 's/^ *//')
[ "$(grep -c . <<<"$examples")" -ge 3 ] || fail "the guides give fewer examples than expected: $examples"
n=0
while IFS= read -r example; do
  n=$((n + 1))
  unzip -q "$zip" -d "$work/example$n"
  copy="$work/example$n/$name"
  read -r -a words <<<"${example#morvane-host }"
  (cd "$copy" && "$build/wine-run" "$copy/morvane-host.exe" "${words[@]}") </dev/null >"$work/example.txt" 2>&1 ||
    fail "the example \"$example\" fails from the unpacked folder: $(cat "$work/example.txt")"
  rm -rf "$work/example$n"
done <<<"$examples"
echo "zip_test: $name.zip works from a fresh folder, and the $n examples of its guides as written"
