/*
 * Wraps the Win32 calls for paths, attributes, code pages and error texts so that callers get
 * plain strings and bools. The conversions and FullPath first ask for the needed size and then
 * fill a buffer of that size. The functions keep no state; SystemMessage also words the errors of
 * SourceProblem.
 */
#include "paths.h"

#include <vector>

std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::vector<wchar_t> buffer(n + 1);
    DWORD got = GetFullPathNameW(path.c_str(), n + 1, buffer.data(), nullptr);
    // The first call counts the terminator and the second does not, so got is normally n - 1. A
    // larger result means the path grew between the calls, and the path is returned as given.
    if (got == 0 || got > n) return path;
    return std::wstring(buffer.data(), got);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty()) return name;
    wchar_t last = folder.back();
    return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

bool FileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolders(const std::wstring& path, std::vector<std::wstring>* made) {
    if (IsFolder(path)) return true;
    size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) {
        std::wstring parent = path.substr(0, slash);
        // Parents are made first, so for a\b\c the list made gets a, then a\b, then a\b\c. For
        // C:\out the parent is "C:", a drive, which is not something to create.
        if (!(parent.size() == 2 && parent[1] == L':') && !MakeFolders(parent, made)) return false;
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) {
        if (made) made->push_back(path);
        return true;
    }
    // Creation also fails when the folder is there by now: for "a\b\" the parent step has just
    // made a\b. That still counts as success.
    return IsFolder(path);
}

std::wstring FileInTheWay(const std::wstring& path) {
    for (std::wstring at = path; !at.empty();) {
        DWORD a = GetFileAttributesW(at.c_str());
        // The nearest name that exists decides. For a\b\c with a file at a\b, the first look finds
        // nothing and the second returns a\b; a folder there would end the search with "".
        if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? std::wstring() : at;
        size_t slash = at.find_last_of(L"\\/");
        if (slash == std::wstring::npos || slash == 0) break;
        at.resize(slash);
        if (at.size() == 2 && at[1] == L':') break;  // a drive
    }
    return std::wstring();
}

bool ToAnsi(const std::wstring& text, std::string& ansi) {
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS makes a character without an exact form count as lossy. Without it a
    // look-alike could be put in its place and the path would name another file.
    int n = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0,
                                nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    std::vector<char> buffer(static_cast<size_t>(n));
    if (WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, buffer.data(), n,
                            nullptr, &lossy) != n || lossy)
        return false;
    ansi.assign(buffer.data());
    return true;
}

std::wstring FromAnsi(const char* ansi) {
    int n = MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::vector<wchar_t> buffer(static_cast<size_t>(n));
    MultiByteToWideChar(CP_THREAD_ACP, 0, ansi, -1, buffer.data(), n);
    return buffer.data();
}

std::wstring SystemMessage(DWORD error, const std::wstring& subject) {
    wchar_t text[512] = {};
    // No arguments are passed for the inserts, so they must be ignored here and are filled in
    // below.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                             0, text, sizeof text / sizeof text[0], nullptr);
    // The inserts are left as "%1" ... "%99"; put the subject in their place.
    std::wstring message;
    const std::wstring name = subject.empty() ? std::wstring(L"the file") : subject;
    for (DWORD i = 0; i < n; ++i) {
        if (text[i] == L'%' && i + 1 < n && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            // Skips all digits of the insert, so "%12" is replaced as one. With the subject "the
            // plug-in", "%1 is not a valid Win32 application." becomes "the plug-in is not a valid
            // Win32 application".
            ++i;
            while (i + 1 < n && text[i + 1] >= L'0' && text[i + 1] <= L'9') ++i;
            message += name;
        } else {
            message += text[i];
        }
    }
    // The full stop goes too, so that callers can add words after the text, as main does with its
    // note on the engine.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    if (message.empty()) message = L"system error " + std::to_wstring(error);
    return message;
}

std::wstring SourceProblem(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another system call can replace the code.
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
            return L"the file does not exist";
        return L"cannot read the file: " + SystemMessage(error, path);
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return L"this is a folder, not a file: give a PDF file";
    return std::wstring();
}
