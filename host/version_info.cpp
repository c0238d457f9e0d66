/*
 * Reads a file's version resource into memory and picks out its version and comments texts.
 * ReadFileVersion first settles which language block to ask for, then has Text look up each string
 * there, and falls back on the binary version numbers when the version text is missing or empty.
 */
#include "version_info.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

// A text of the first language block the resource names.
std::wstring Text(const std::vector<BYTE>& data, const wchar_t* block, const wchar_t* name) {
    wchar_t key[96];
    swprintf(key, 96, L"\\StringFileInfo\\%ls\\%ls", block, name);
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), key, &value, &length) || !value || length == 0) return std::wstring();
    const wchar_t* text = static_cast<const wchar_t*>(value);
    std::wstring result(text, length);
    // The reported length includes the terminating null, so "1.2" arrives as 4 characters and is
    // cut to 3 here.
    result.resize(wcsnlen(result.c_str(), result.size()));
    return result;
}

}  // namespace

FileVersion ReadFileVersion(const std::wstring& path) {
    FileVersion found;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return found;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return found;
    // Set before any lookup: a resource without either text still counts as present.
    found.present = true;

    struct Translation { WORD language, codePage; };
    Translation* translations = nullptr;
    UINT length = 0;
    // US English in Unicode, used when the resource names no language; a first entry of 0x0407 and
    // 0x04B0 makes it "040704B0".
    wchar_t block[16] = L"040904B0";
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) &&
        translations && length >= sizeof(Translation))
        swprintf(block, 16, L"%04X%04X", translations[0].language, translations[0].codePage);
    found.version = Text(data, block, L"FileVersion");
    found.comments = Text(data, block, L"Comments");
    if (found.version.empty()) {
        VS_FIXEDFILEINFO* fixed = nullptr;
        if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            wchar_t numbers[48];
            swprintf(numbers, 48, L"%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
            found.version = numbers;
        }
    }
    return found;
}
