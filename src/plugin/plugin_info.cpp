// Plug-in information: what the module is and which files it takes.
#include "plugin/plugin_info.h"

#include <windows.h>
#include "plugin/exports.h"
#include "settings/module_dialog.h"

namespace morvane {

namespace {

const wchar_t* const kInfo[] = {
    L"00AM",                              // archive plug-in interface
    L"morvane by Hesk",
    L"*.pdf",
    L"PDF\u30D5\u30A1\u30A4\u30EB",       // "PDF file" in katakana
};
constexpr unsigned kInfoCount = sizeof kInfo / sizeof kInfo[0];
constexpr unsigned kTypeName = 3;

// The file-type name is shown to the user, so it follows the interface
// language as the module's windows do: the katakana name on a Japanese
// interface, which also has the fonts for it, and English on every other.
// Everything else in the table is the same everywhere.
const wchar_t* InfoText(unsigned infono) {
    if (infono == kTypeName && !JapaneseInterface()) return L"PDF file";
    return kInfo[infono];
}

}  // namespace

int QueryPluginInfo(int infono, wchar_t* buf, int buflen) {
    if (static_cast<unsigned>(infono) >= kInfoCount || !buf || buflen < 1) return 0;
    const wchar_t* text = InfoText(static_cast<unsigned>(infono));
    int n = 0;
    while (text[n] != L'\0' && n < buflen - 1) {
        buf[n] = text[n];
        ++n;
    }
    buf[n] = L'\0';
    return n;
}

}  // namespace morvane

using namespace morvane;

// buf belongs to the caller; nothing is allocated.
extern "C" int WINAPI GetPluginInfoW(int infono, LPWSTR buf, int buflen) {
    return QueryPluginInfo(infono, buf, buflen);
}

// buf belongs to the caller; nothing is allocated. Returns the length in wide
// characters of what was converted, as the wide form counts it.
extern "C" int WINAPI GetPluginInfo(int infono, LPSTR buf, int buflen) {
    wchar_t wide[MAX_PATH];
    int length = QueryPluginInfo(infono, wide, MAX_PATH);
    if (length == 0 || !buf || buflen < 1) return 0;
    // Convert the longest prefix whose narrow form and terminator fit buflen
    // bytes, so a double-byte character is never split.
    char narrow[2 * MAX_PATH + 1];
    for (int chars = length; chars >= 0; --chars) {
        int bytes = chars == 0 ? 0
                               : WideCharToMultiByte(CP_THREAD_ACP, 0, wide, chars, narrow,
                                                     sizeof narrow - 1, nullptr, nullptr);
        if (chars > 0 && bytes <= 0) continue;
        if (bytes + 1 > buflen) continue;
        narrow[bytes] = '\0';
        CopyMemory(buf, narrow, bytes + 1);
        return chars;
    }
    return 0;
}
