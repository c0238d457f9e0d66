/*
 * Turns a plug-in result code into a sentence for the user through one switch.
 */
#include "result_messages.h"

#include <cwchar>

std::wstring ResultMessage(int code) {
    switch (code) {
    case 0: return L"success";
    case -1: return L"request not served by this plug-in (not a file on disk, or no such member)";
    case 2: return L"not a document this plug-in handles";
    case 4: return L"out of memory";
    case 6: return L"file read error";
    case 9: return L"file write error (or the file already exists)";
    default: {
        // Ample: the fixed words take 20 characters and an int at most 11.
        wchar_t text[64];
        swprintf(text, sizeof text / sizeof text[0], L"unknown result code %d", code);
        return text;
    }
    }
}
