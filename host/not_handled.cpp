/*
 * Explains a refused document from two sources: the file patterns the plug-in announces and the
 * first bytes of the file. PluginTakesPdf supplies the flag that NotHandledMessage needs before it
 * may speak of PDF headers. If the file cannot be read, only the general sentence is given.
 */
#include "not_handled.h"

#include <windows.h>

#include <cwctype>

namespace {

// The file's length and its first bytes; false when it cannot be read.
bool ReadStart(const std::wstring& path, uint64_t& length, unsigned char (&head)[4], DWORD& got) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    got = 0;
    // A file shorter than four bytes still succeeds, with got telling how many bytes of head are
    // filled; an empty file gives got 0.
    const bool ok = GetFileSizeEx(file, &size) && ReadFile(file, head, sizeof head, &got, nullptr);
    CloseHandle(file);
    length = static_cast<uint64_t>(size.QuadPart);
    return ok;
}

}  // namespace

bool PluginTakesPdf(const PluginApi& api) {
    // Patterns are the even information numbers from 2 on, each followed by
    // its description; the list ends with an empty text.
    for (int infono = 2; infono < 2 + 2 * 32; infono += 2) {
        std::wstring pattern;
        if (api.GetPluginInfoW) {
            wchar_t text[512] = {};
            if (api.GetPluginInfoW(infono, text, 511) <= 0) break;
            pattern = text;
        } else if (api.GetPluginInfo) {
            char text[512] = {};
            if (api.GetPluginInfo(infono, text, 511) <= 0) break;
            // Widening byte by byte is enough, since only the ASCII text "*.pdf" is searched for.
            for (const char* c = text; *c; ++c) pattern += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        } else {
            break;
        }
        for (wchar_t& c : pattern) c = static_cast<wchar_t>(std::towlower(c));
        // "*.pdf", alone or in a list such as "*.pdf;*.ai".
        for (size_t at = pattern.find(L"*.pdf"); at != std::wstring::npos; at = pattern.find(L"*.pdf", at + 1)) {
            // The match must end the pattern or meet a semicolon, so "*.pdfx" is passed over and
            // the search goes on behind it.
            const size_t end = at + 5;
            if (end == pattern.size() || pattern[end] == L';') return true;
        }
    }
    return false;
}

std::wstring NotHandledMessage(const std::wstring& path, bool pdfPlugin) {
    std::wstring message = L"not a document this plug-in handles";
    uint64_t length = 0;
    unsigned char head[4] = {};
    DWORD got = 0;
    if (!ReadStart(path, length, head, got)) return message;
    // Tested before pdfPlugin, because an empty file is worth naming for a plug-in of any kind.
    if (length == 0) return message + L": the file is empty";
    if (!pdfPlugin) return message;
    if (got < 4 || head[0] != '%' || head[1] != 'P' || head[2] != 'D' || head[3] != 'F')
        return message + L": the file is not a PDF (it does not begin with %PDF)";
    return message + L": the PDF engine cannot open the file (it is damaged or cut short), or it has no pages";
}
