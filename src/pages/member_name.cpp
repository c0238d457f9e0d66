#include "pages/member_name.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdint>

namespace morvane {

namespace {

constexpr size_t kNameMaxLength = kMemberNameCapacity - 1;
constexpr size_t kSuffixLength = 4;    // ".bmp"
constexpr size_t kHashMarkLength = 9;  // "~" and 8 hex digits

size_t IndexDigits(int pageIndex) {
    size_t digits = 1;
    for (int rest = pageIndex; rest >= 10; rest /= 10) ++digits;
    return digits < 3 ? 3 : digits;  // "%03d"
}

// FNV-1a over the UTF-16 code units of the whole stem.
uint32_t StemHash(const wchar_t* stem, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        uint16_t unit = static_cast<uint16_t>(stem[i]);
        hash = (hash ^ (unit & 0xFFu)) * 16777619u;
        hash = (hash ^ (unit >> 8)) * 16777619u;
    }
    return hash;
}

}  // namespace

const wchar_t* MemberStem(const wchar_t* sourcePath, size_t* length) {
    // The same cut as PathStripPathW then PathRenameExtensionW(L""), taken in
    // place, so that no copy of the path has to fit a fixed buffer.
    const wchar_t* name = PathFindFileNameW(sourcePath);
    const wchar_t* extension = PathFindExtensionW(name);
    *length = static_cast<size_t>(extension - name);
    return name;
}

// A stem whose name would not fit the field (more than 192 characters with a
// three-digit index, one less per further digit) keeps as much of its start as
// fits and then "~" and the FNV-1a hash of the whole stem in 8 hex digits, e.g.
// "ssss...ss~1A2B3C4D000.bmp", 199 characters. Within one listing the names
// differ by their index; the same file gives the same names on every listing;
// and documents whose long stems share their first part still get different
// names. A cut never splits a surrogate pair.
void FormatMemberName(const wchar_t* stem, size_t stemLength, int pageIndex,
                      wchar_t (&name)[kMemberNameCapacity]) {
    size_t room = kNameMaxLength - IndexDigits(pageIndex) - kSuffixLength;
    bool shortened = stemLength > room;
    size_t kept = shortened ? room - kHashMarkLength : stemLength;
    if (shortened && kept > 0 && IS_HIGH_SURROGATE(stem[kept - 1])) --kept;

    wchar_t part[kMemberNameCapacity];
    for (size_t i = 0; i < kept; ++i) part[i] = stem[i];
    part[kept] = L'\0';
    // Both forms fit the field: the lengths were measured above.
    if (shortened) {
        wsprintfW(name, L"%s~%08X%03d.bmp", part, static_cast<unsigned>(StemHash(stem, stemLength)), pageIndex);
    } else {
        wsprintfW(name, L"%s%03d.bmp", part, pageIndex);
    }
}

}  // namespace morvane
