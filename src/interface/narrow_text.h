// Conversions between the host's narrow strings (the calling thread's ANSI code
// page) and the module's wide ones.
#pragma once
#include <windows.h>

namespace morvane {

constexpr int kWideArgumentCapacity = MAX_PATH;  // 260, terminator included

// Widens s, terminator included, into wide. Returns false, with wide left
// untouched, when s is null, cannot be converted, or its wide form needs more
// than kWideArgumentCapacity characters.
bool WidenArgument(const char* s, wchar_t (&wide)[kWideArgumentCapacity]);

// Converts the terminated wide string s into field, a buffer of capacity bytes:
// the longest run of whole characters whose narrow form fits capacity - 1
// bytes, then a terminator. A double-byte character or a surrogate pair is
// never split. Characters the code page lacks get its substitute character.
void NarrowInto(const wchar_t* s, char* field, int capacity);

}  // namespace morvane
