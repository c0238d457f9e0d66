#include "interface/names.h"

namespace morvane {

bool SameName(const wchar_t* a, const wchar_t* b) { return SameName(a, -1, b, -1); }

bool SameName(const wchar_t* a, int aLength, const wchar_t* b, int bLength) {
    return CompareStringOrdinal(a, aLength, b, bLength, TRUE) == CSTR_EQUAL;
}

bool SameSpelling(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, FALSE) == CSTR_EQUAL;
}

}  // namespace morvane
