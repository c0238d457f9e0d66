#include "settings/settings.h"

#include <shlwapi.h>
#include <winternl.h>

#include <cwchar>

#include "interface/module.h"
#include "settings/settings_keys.h"

namespace {
constexpr UINT kDefaultDpi = 300;
}  // namespace

bool SettingsFilePath(wchar_t* path) {
    wchar_t module[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_moduleHandle, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;  // none, or cut short
    if (!PathRenameExtensionW(module, L".ini")) return false;
    lstrcpynW(path, module, MAX_PATH);
    return true;
}

unsigned ReadDpi() {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return kDefaultDpi;
    return GetPrivateProfileIntW(kUserSection, kDpiKey, kDefaultDpi, path);
}

bool ReadFastMode() {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    wchar_t value[4];
    GetPrivateProfileStringW(kUserSection, kFastKey, L"", value, ARRAYSIZE(value), path);
    return lstrcmpW(value, L"1") == 0;
}

namespace {

// The profile routines compare key names without regard to letter case.
bool SameKey(const wchar_t* entry, size_t length, const wchar_t* key) {
    size_t n = 0;
    for (; n < length && key[n]; ++n) {
        wchar_t a = entry[n], b = key[n];
        if (a >= L'A' && a <= L'Z') a = static_cast<wchar_t>(a - L'A' + L'a');
        if (a != b) return false;
    }
    return n == length && key[n] == L'\0';
}

// A value as GetPrivateProfileStringW hands it out into a buffer of capacity
// characters: one pair of enclosing quotes taken off, cut to capacity - 1.
void ProfileValue(const wchar_t* value, wchar_t* out, size_t capacity) {
    size_t length = lstrlenW(value);
    if (length >= 2 && (value[0] == L'"' || value[0] == L'\'') && value[length - 1] == value[0]) {
        ++value;
        length -= 2;
    }
    size_t n = length < capacity - 1 ? length : capacity - 1;
    memcpy(out, value, n * sizeof(wchar_t));
    out[n] = L'\0';
}

typedef NTSTATUS(NTAPI* UnicodeStringToIntegerFn)(const UNICODE_STRING* text, ULONG base, ULONG* value);

// As GetPrivateProfileIntW turns a value into a number: an empty value is the
// default; otherwise the system's own conversion (sign, decimal or prefixed
// bases), of at most 29 characters.
unsigned ProfileInt(const wchar_t* value, unsigned defaultValue) {
    wchar_t text[30];
    ProfileValue(value, text, ARRAYSIZE(text));
    if (!text[0]) return defaultValue;
    const auto convert = reinterpret_cast<UnicodeStringToIntegerFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUnicodeStringToInteger")));
    UNICODE_STRING string;
    string.Buffer = text;
    string.Length = static_cast<USHORT>(lstrlenW(text) * sizeof(wchar_t));
    string.MaximumLength = static_cast<USHORT>(sizeof text);
    ULONG result = 0;
    if (convert) convert(&string, 0, &result);
    return result;
}

}  // namespace

UserSettings ReadUserSettings() {
    UserSettings settings;
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return settings;
    wchar_t section[4096];
    DWORD length = GetPrivateProfileSectionW(kUserSection, section, ARRAYSIZE(section), path);
    if (length >= ARRAYSIZE(section) - 2) {
        // Too long to take in one piece (no such file is written by hand):
        // the two values one by one.
        settings.dpi = ReadDpi();
        settings.fast = ReadFastMode();
        return settings;
    }
    bool dpiSeen = false, fastSeen = false;
    for (const wchar_t* entry = section; *entry; entry += lstrlenW(entry) + 1) {
        const wchar_t* equals = wcschr(entry, L'=');
        if (!equals) continue;
        size_t keyLength = static_cast<size_t>(equals - entry);
        if (!dpiSeen && SameKey(entry, keyLength, kDpiKey)) {
            dpiSeen = true;
            settings.dpi = ProfileInt(equals + 1, kDefaultDpi);
        } else if (!fastSeen && SameKey(entry, keyLength, kFastKey)) {
            fastSeen = true;
            wchar_t value[4];
            ProfileValue(equals + 1, value, ARRAYSIZE(value));
            settings.fast = lstrcmpW(value, L"1") == 0;
        }
    }
    return settings;
}
