// Member names: the document's file name without its extension, the page index
// in at least three digits, and ".bmp" (report.pdf page 41: report041.bmp).
#pragma once
#include <cstddef>

namespace morvane {

constexpr int kMemberNameCapacity = 200;  // the record's filename field, terminator included

// The stem of sourcePath: its last component without the extension, as
// PathStripPathW and PathRenameExtensionW with an empty extension leave it.
// Points into sourcePath; *length receives its length in characters.
const wchar_t* MemberStem(const wchar_t* sourcePath, size_t* length);

// Writes the terminated name of page pageIndex into name. A stem too long for
// the field is shortened (see member_name.cpp); every name fits and ends ".bmp".
void FormatMemberName(const wchar_t* stem, size_t stemLength, int pageIndex,
                      wchar_t (&name)[kMemberNameCapacity]);

}  // namespace morvane
