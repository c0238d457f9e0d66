#include "interface/narrow_text.h"

namespace morvane {

bool WidenArgument(const char* s, wchar_t (&wide)[kWideArgumentCapacity]) {
    if (!s) return false;
    int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, s, -1, nullptr, 0);
    // The count includes the terminator: 259 characters need 260 and pass, 260 need 261 and fail.
    if (needed <= 0 || needed > kWideArgumentCapacity) return false;
    wchar_t converted[kWideArgumentCapacity];
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, s, -1, converted, kWideArgumentCapacity) != needed) return false;
    CopyMemory(wide, converted, needed * sizeof(wchar_t));
    return true;
}

void NarrowInto(const wchar_t* s, char* field, int capacity) {
    if (capacity < 1) return;
    int chars = lstrlenW(s);
    // Drops one UTF-16 unit at a time from the end until the rest fits; a 200-byte field takes up
    // to 199 bytes.
    for (; chars > 0; --chars) {
        // Never end inside a surrogate pair.
        if (IS_HIGH_SURROGATE(s[chars - 1])) continue;
        int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, s, chars, nullptr, 0, nullptr, nullptr);
        if (bytes > 0 && bytes <= capacity - 1) {
            WideCharToMultiByte(CP_THREAD_ACP, 0, s, chars, field, bytes, nullptr, nullptr);
            field[bytes] = '\0';
            return;
        }
    }
    field[0] = '\0';
}

}  // namespace morvane
