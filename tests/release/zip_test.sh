#!/usr/bin/env bash
# zip_test.sh BUILD NAME: makes the release zip NAME.zip from the build in
# BUILD (the x64 build, which packs the x86 build in BUILD/x86 too), checks its
# tree (one top-level folder NAME/ with the folders x64/ and x86/, the files
# the guide lists, stripped modules and hosts of the right architectures, each
# module with its own engine under the module's name for it, pdfium-morvane.dll,
# the pinned build, and no pdfium.dll beside it, only the engine's Windows
# notices), unpacks it
# into a fresh folder and drives each architecture's module from the host of
# its architecture: from the host's own folder by default, and from a copy of
# the host in another folder by its path (info, list, check and extract of the
# bundled sample). Each host refuses the other architecture's module, saying so.
# Every text file has Windows line ends, its last line too, and the commands
# the guides give work as written in either folder.
set -euo pipefail
case "${1:-}" in
  -h|--help)
    cat <<'EOF'
usage: tests/release/zip_test.sh BUILD NAME

Makes the release zip NAME.zip (NAME: morvane-VERSION-windows) from the x64
build folder BUILD with CPack, in a temporary folder of its own (removed when it
ends), checks its tree, files and line ends, unpacks it and runs the hosts it
holds under Wine (BUILD/wine-run); prints what failed, or one line at the end.
Writes nothing outside its temporary folder. The test release_zip_test runs it.
  -h, --help   this text
EOF
    exit 0 ;;
  -*) echo "zip_test: unknown option $1 (see tests/release/zip_test.sh --help)" >&2; exit 2 ;;
esac
[ $# -ge 2 ] || { echo "zip_test: give BUILD NAME (see tests/release/zip_test.sh --help)" >&2; exit 2; }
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
for f in x64/morvane.sph x64/pdfium-morvane.dll x64/morvane-host.exe x64/morvane.ini \
         x86/morvane.spi x86/pdfium-morvane.dll x86/morvane-host.exe x86/morvane.ini \
         sample.pdf user-guide.md README.txt LICENSE \
         licenses/pdfium/BUILD_LICENSES/pdfium.txt licenses/pdfium/BUILD_LICENSES/freetype.txt \
         licenses/pdfium/BUILD_LICENSES/SHARED/Apache-2.0.txt \
         licenses/pdfium/BUILD_LICENSES/pbin_and_sbuild/brotli.txt \
         licenses/pdfium/BUILD_LICENSES/all_except_musl/llvm-libc.txt; do
  grep -qx "$f" "$work/contents" || fail "$f missing from the zip"
done
# The engine goes by the module's name for it only: no pdfium.dll (in any
# spelling) in a module's folder, where a host would take it for its own.
if grep -ix -e 'x64/pdfium\.dll' -e 'x86/pdfium\.dll' "$work/contents" >"$work/common"; then
  fail "the engine under its common name in the zip: $(tr '\n' ' ' <"$work/common")"
fi
# Nothing else beside the two folders but the shared files.
if grep -v -e '^x64/' -e '^x86/' -e '^licenses/' -e '/$' "$work/contents" |
   grep -vx -e sample.pdf -e user-guide.md -e README.txt -e LICENSE >"$work/extra"; then
  fail "unexpected files: $(tr '\n' ' ' <"$work/extra")"
fi
# Notices of engine builds other than the Windows ones stay out.
for other in android v8_xfa pbin_musl cibw_musl; do
  ! grep -q "/$other/" "$work/contents" || fail "notices of the $other builds do not belong in the zip"
done

fresh="$work/fresh"
mkdir "$fresh"
unzip -q "$zip" -d "$fresh"
[ "$(ls -A "$fresh")" = "$name" ] || fail "unpacking made more than $name/"
dir="$fresh/$name"

# Modules and hosts are stripped (no symbol table, no debugging sections), and
# each file of a folder is of that folder's architecture: the engine too.
python3 - "$dir" <<'PY' || fail "a packed binary is not stripped or of the wrong architecture"
import os, struct, sys
root = sys.argv[1]
machines = {"x64": 0x8664, "x86": 0x14C}
for arch, files in (("x64", ["morvane.sph", "morvane-host.exe", "pdfium-morvane.dll"]),
                    ("x86", ["morvane.spi", "morvane-host.exe", "pdfium-morvane.dll"])):
    for name in files:
        path = os.path.join(root, arch, name)
        data = open(path, "rb").read()
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        machine = struct.unpack_from("<H", data, pe + 4)[0]
        if machine != machines[arch]:
            sys.exit("%s/%s: machine %#x" % (arch, name, machine))
        if name == "pdfium-morvane.dll":
            continue
        symbols_at, symbols = struct.unpack_from("<II", data, pe + 4 + 8)
        count = struct.unpack_from("<H", data, pe + 4 + 2)[0]
        optional = struct.unpack_from("<H", data, pe + 4 + 16)[0]
        sections = pe + 24 + optional
        names = [data[sections + 40 * i: sections + 40 * i + 8].rstrip(b"\0") for i in range(count)]
        # A name longer than 8 bytes (".eh_frame" of the 32-bit builds) is "/N",
        # N its offset in the string table, which a stripped file keeps for them.
        def full(n):
            if not n.startswith(b"/") or not symbols_at:
                return n
            at = symbols_at + 18 * symbols + int(n[1:])
            return data[at:data.index(b"\0", at)]
        names = [full(n) for n in names]
        debug = [n for n in names if n.startswith(b"/") or n.startswith(b".debug")]
        if symbols or debug:
            sys.exit("%s/%s: %d symbols, sections %s" % (arch, name, symbols, debug))
PY
[ "$(stat -c %s "$dir/x64/morvane.sph")" -lt "$(stat -c %s "$build/bin/morvane.sph")" ] ||
  fail "the packed x64 module is not smaller than the build's"
[ "$(stat -c %s "$dir/x86/morvane.spi")" -lt "$(stat -c %s "$build/x86/bin/morvane.spi")" ] ||
  fail "the packed x86 module is not smaller than the build's"
cmp -s "$dir/x64/pdfium-morvane.dll" "$build/bin/pdfium-morvane.dll" ||
  fail "x64/pdfium-morvane.dll is not the x64 build's engine"
cmp -s "$dir/x86/pdfium-morvane.dll" "$build/x86/bin/pdfium-morvane.dll" ||
  fail "x86/pdfium-morvane.dll is not the x86 build's engine"
# Renamed, the engines are still the pinned builds, byte for byte.
# shellcheck source=../../scripts/pdfium.lock
. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/pdfium.lock"
[ "$(sha256sum <"$dir/x64/pdfium-morvane.dll" | cut -d' ' -f1)" = "$DLL_SHA256" ] ||
  fail "x64/pdfium-morvane.dll is not the pinned x64 engine (scripts/pdfium.lock)"
[ "$(sha256sum <"$dir/x86/pdfium-morvane.dll" | cut -d' ' -f1)" = "$X86_DLL_SHA256" ] ||
  fail "x86/pdfium-morvane.dll is not the pinned x86 engine (scripts/pdfium.lock)"

for arch in x64 x86; do
  tr -d '\r' <"$dir/$arch/morvane.ini" | grep -q '^dpi=300$' || fail "$arch/morvane.ini has no dpi setting"
done
# Each folder's settings file names the plug-in it goes beside, at its head.
head -3 "$dir/x64/morvane.ini" | grep -qF 'morvane.sph' || fail "x64/morvane.ini does not name morvane.sph"
head -3 "$dir/x86/morvane.ini" | grep -qF 'morvane.spi' || fail "x86/morvane.ini does not name morvane.spi"
# Every text file, ours and the engine's notices, is for Notepad: every line,
# the last one too, ends with a Windows line end, and no other line end is in
# it. Only the binaries and the sample document are not text.
python3 - "$dir" <<'PY' || fail "text files without Windows line ends"
import os, sys
bad = []
checked = 0
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        if name.endswith((".sph", ".spi", ".dll", ".exe", ".pdf")):
            continue
        checked += 1
        data = open(os.path.join(folder, name), "rb").read()
        rest = data.replace(b"\r\n", b"")
        if not data.endswith(b"\r\n") or b"\n" in rest or b"\r" in rest:
            bad.append(os.path.relpath(os.path.join(folder, name), sys.argv[1]))
if bad:
    sys.exit("not CRLF to the end: " + " ".join(sorted(bad)))
print("zip_test: %d text files, every line of each with a Windows line end" % checked)
PY
# README.txt: the files, where they go, and which of the two to pick.
for phrase in morvane.sph morvane.spi pdfium-morvane.dll morvane-host 'dpi=' 'pw=' 'both files' '%TEMP%\morvane' \
              'Your viewer is 32-bit if' 'Your viewer is 64-bit if' 'not interchangeable' \
              'the plug-in no longer uses the old pdfium.dll beside it, so delete that file, unless'; do
  tr '\r\n' '  ' <"$dir/README.txt" | sed 's/  */ /g' | grep -qF -- "$phrase" || fail "README.txt does not mention $phrase"
done
for phrase in 'Your viewer is 32-bit if' 'Your viewer is 64-bit if' 'needs the engine of its own architecture beside it' \
              'the pdfium-morvane.dll beside the plug-in is the 32-bit engine' 'its 32-bit build with `morvane.spi`' \
              'Upgrading from a release that came with `pdfium.dll`' \
              'The plug-in no longer uses the old `pdfium.dll` beside it: delete that file, unless'; do
  tr '\r\n' '  ' <"$dir/user-guide.md" | sed 's/\*\*//g; s/  */ /g' | grep -qF -- "$phrase" ||
    fail "user-guide.md does not say: $phrase"
done

# Each architecture from the zip: the host in its own folder takes the plug-in
# beside it; a copy of the host in another folder takes it by its path.
win() { printf 'Z:%s' "${1//\//\\}"; }
sample="$dir/sample.pdf"
for arch in x64 x86; do
  module=morvane.sph
  [ "$arch" = x86 ] && module=morvane.spi
  elsewhere="$work/hosts/$arch"
  mkdir -p "$elsewhere"
  cp "$dir/$arch/morvane-host.exe" "$elsewhere/"
  own=("$build/wine-run" "$dir/$arch/morvane-host.exe")
  other=("$build/wine-run" "$elsewhere/morvane-host.exe" --plugin "$(win "$dir/$arch/$module")")
  for host in own other; do
    declare -n run=$host
    "${run[@]}" list "$(win "$sample")" >"$work/list.txt" 2>&1 || fail "$arch $host host: list failed: $(cat "$work/list.txt")"
    for i in 0 1 2 3; do
      grep -q "^sample00$i.bmp  *1454166 " "$work/list.txt" || fail "$arch $host host: page $i missing from the listing"
    done
    grep -q '^4 members' "$work/list.txt" || fail "$arch $host host: the listing does not count 4 members"
    grep -qF "$(win "$dir/$arch/$module")" <("${run[@]}" info) || fail "$arch $host host: info does not name the unpacked plug-in"
    "${run[@]}" check "$(win "$sample")" >"$work/check.txt" 2>&1 ||
      fail "$arch $host host: check failed with status $?: $(cat "$work/check.txt")"
    pages="$work/pages-$arch-$host"
    "${run[@]}" extract "$(win "$sample")" "$(win "$pages")" --pages 2 >"$work/extract.txt" 2>&1 ||
      fail "$arch $host host: extract failed with status $?: $(cat "$work/extract.txt")"
    [ "$(head -c 2 "$pages/sample001.bmp")" = BM ] || fail "$arch $host host: the extracted page is not a BMP image"
    [ "$(stat -c %s "$pages/sample001.bmp")" = 1454166 ] || fail "$arch $host host: the extracted page has the wrong size"
    unset -n run
  done
done
cmp -s "$work/pages-x64-own/sample001.bmp" "$work/pages-x86-own/sample001.bmp" ||
  fail "the two architectures' modules drew the page differently"

# Each host refuses the other architecture's plug-in, and says why.
for pair in "x64 x86/morvane.spi" "x86 x64/morvane.sph"; do
  read -r arch module <<<"$pair"
  if "$build/wine-run" "$dir/$arch/morvane-host.exe" --plugin "$(win "$dir/$module")" info >"$work/wrong.txt" 2>&1; then
    fail "the $arch host loaded $module"
  fi
  grep -q "it is not built for this host" "$work/wrong.txt" || fail "the $arch host does not say why $module does not load: $(cat "$work/wrong.txt")"
done

# A plug-in with the other folder's engine beside it: the host names the
# engine as the one to change, and the folder to take it from.
for pair in "x64 morvane.sph x86 32-bit" "x86 morvane.spi x64 64-bit"; do
  read -r arch module wrong bits <<<"$pair"
  mixed="$work/mixed-$arch"
  mkdir -p "$mixed"
  cp "$dir/$arch/$module" "$dir/$arch/morvane-host.exe" "$mixed/"
  cp "$dir/$wrong/pdfium-morvane.dll" "$mixed/"
  if "$build/wine-run" "$mixed/morvane-host.exe" list "$(win "$sample")" >"$work/wrong.txt" 2>&1; then
    fail "the $arch plug-in loaded beside the $wrong engine"
  fi
  grep -qF "the pdfium-morvane.dll beside the plug-in is the $bits engine" "$work/wrong.txt" ||
    fail "the $arch host does not name the $wrong engine beside $module: $(cat "$work/wrong.txt")"
  grep -qF "from the $arch folder" "$work/wrong.txt" || fail "the $arch host does not say where the right engine is"
done

# The commands the guide and README.txt give work as written, in the x64 and
# in the x86 folder of the zip, unpacked afresh for each (a command prompt
# opened there).
examples=$({ grep -h '^morvane-host ' "$dir/user-guide.md"; grep -h '^ *morvane-host ' "$dir/README.txt"; } |
  tr -d '\r' | sed 's/^ *//')
[ "$(grep -c . <<<"$examples")" -ge 3 ] || fail "the guides give fewer examples than expected: $examples"
n=0
while IFS= read -r example; do
  read -r -a words <<<"${example#morvane-host }"
  for arch in x64 x86; do
    n=$((n + 1))
    unzip -q "$zip" -d "$work/example$n"
    copy="$work/example$n/$name/$arch"
    status=0
    (cd "$copy" && "$build/wine-run" "$copy/morvane-host.exe" "${words[@]}") </dev/null >"$work/example.txt" 2>&1 ||
      status=$?
    [ "$status" = 0 ] ||
      fail "the example \"$example\" fails from the unpacked $arch folder (exit status $status): $(cat "$work/example.txt")"
    rm -rf "$work/example$n"
  done
done <<<"$examples"
echo "zip_test: $name.zip works from a fresh folder for both architectures, and the $((n / 2)) examples of its guides as written in each"
