#pragma once

namespace morvane {

// Copies information text infono (0 to 3) into buf, never more than buflen wide
// characters, always terminated. Returns the number of characters copied
// without the terminator (the text length when it fits), or 0 for an unknown
// index, a null buf or buflen below 1, with buf untouched. Text 3, the name of
// the file type, is in the language of the calling thread's user interface.
int QueryPluginInfo(int infono, wchar_t* buf, int buflen);

}  // namespace morvane
