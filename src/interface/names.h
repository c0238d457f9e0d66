// The one rule for comparing names (paths, member names, file-system names,
// the keys of the settings file): code unit by code unit, never
// linguistically (CompareStringOrdinal), so "stra\u00dfe" and "strasse" are
// two names. Letter case is folded where the file system folds it, which is
// everywhere a name tells what it names (SameName); it is kept only where the
// spelling itself is what is compared (SameSpelling: member names are made
// from the letters of the path).
#pragma once
#include <windows.h>

namespace morvane {

bool SameName(const wchar_t* a, const wchar_t* b);
// The same with the lengths given (-1: up to the terminator).
bool SameName(const wchar_t* a, int aLength, const wchar_t* b, int bLength);
bool SameSpelling(const wchar_t* a, const wchar_t* b);

}  // namespace morvane
