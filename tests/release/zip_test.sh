#!/usr/bin/env bash
# zip_test.sh BUILD NAME: makes the release zip BUILD/.../NAME.zip, unpacks it
# into a fresh folder, puts the host beside its files and lists, checks and
# extracts the bundled sample there, the plug-in and engine coming from the zip.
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

unzip -Z1 "$zip" | sort >"$work/contents"
for f in morvane.sph pdfium.dll morvane.ini sample.pdf user-guide.md LICENSE \
         licenses/pdfium/LICENSES/Apache-2.0.txt licenses/pdfium/BUILD_LICENSES/pdfium.txt; do
  grep -qx "$f" "$work/contents" || fail "$f missing from the zip"
done
grep -q '^licenses/pdfium/BUILD_LICENSES/freetype.txt$' "$work/contents" || fail "third-party notices missing"
! grep -q 'morvane-host' "$work/contents" || fail "the host does not belong in the zip"
grep -q '^dpi=300' <(unzip -p "$zip" morvane.ini | tr -d '\r') || fail "morvane.ini has no dpi setting"

fresh="$work/fresh"
mkdir "$fresh"
unzip -q "$zip" -d "$fresh"
cp "$build/bin/morvane-host.exe" "$fresh/"
win() { printf 'Z:%s' "${1//\//\\}"; }
host=("$build/wine-run" "$fresh/morvane-host.exe")

"${host[@]}" list "$(win "$fresh/sample.pdf")" >"$work/list.txt" || fail "list failed: $(cat "$work/list.txt")"
cat "$work/list.txt"
for i in 0 1 2 3; do
  grep -q "^sample00$i.bmp  *1454166 " "$work/list.txt" || fail "page $i missing from the listing"
done
grep -q '^4 members' "$work/list.txt" || fail "the listing does not count 4 members"
grep -q 'morvane.sph' <("${host[@]}" info) || fail "info does not name the unpacked plug-in"
"${host[@]}" check "$(win "$fresh/sample.pdf")" >/dev/null || fail "check failed"
"${host[@]}" extract "$(win "$fresh/sample.pdf")" "$(win "$fresh/pages")" --pages 2 >/dev/null || fail "extract failed"
[ "$(head -c 2 "$fresh/pages/sample001.bmp")" = BM ] || fail "the extracted page is not a BMP image"
[ "$(stat -c %s "$fresh/pages/sample001.bmp")" = 1454166 ] || fail "the extracted page has the wrong size"
echo "zip_test: $name.zip works from a fresh folder"
