// Paths and names compared as the file system compares them: ordinal, with
// letter case folded by the system's upper-case table, never linguistically
// (so "straße" and "strasse" stay two names).
#pragma once
#include <windows.h>

inline bool SamePath(const wchar_t* a, const wchar_t* b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}
