#include "settings/settings.h"

#include <shlwapi.h>
#include <winternl.h>

#include <cwchar>

#include "interface/module.h"
#include "settings/settings_keys.h"

namespace morvane {

namespace {
constexpr UINT kDefaultDpi = 300;
}  // namespace

namespace {

// The path formed for the module handle last asked about: a module's file
// does not move while it is loaded, and every request asks for the path.
struct FormedPath {
    HINSTANCE module = nullptr;
    bool formed = false;
    wchar_t path[MAX_PATH] = {};
};
SRWLOCK g_formedLock = SRWLOCK_INIT;
FormedPath g_formed;

bool FormSettingsPath(wchar_t* path) {
    wchar_t module[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_moduleHandle, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;  // none, or cut short
    if (!PathRenameExtensionW(module, L".ini")) return false;
    lstrcpynW(path, module, MAX_PATH);
    return true;
}

}  // namespace

bool SettingsFilePath(wchar_t* path) {
    AcquireSRWLockShared(&g_formedLock);
    const bool known = g_formed.formed && g_formed.module == g_moduleHandle;
    if (known) lstrcpynW(path, g_formed.path, MAX_PATH);
    ReleaseSRWLockShared(&g_formedLock);
    if (known) return true;
    if (!FormSettingsPath(path)) return false;
    AcquireSRWLockExclusive(&g_formedLock);
    g_formed.module = g_moduleHandle;
    g_formed.formed = true;
    lstrcpynW(g_formed.path, path, MAX_PATH);
    ReleaseSRWLockExclusive(&g_formedLock);
    return true;
}

unsigned ReadDpi() {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return kDefaultDpi;
    return GetPrivateProfileIntW(kUserSection, kDpiKey, kDefaultDpi, path);
}

namespace {

// A key that is on only with the value 1.
bool ReadSwitch(const wchar_t* key) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    wchar_t value[4];
    GetPrivateProfileStringW(kUserSection, key, L"", value, ARRAYSIZE(value), path);
    return lstrcmpW(value, L"1") == 0;
}

// A width or height as read: 0 (not set) outside 1 ... 32767.
int32_t FitPixels(unsigned value) {
    return value >= 1 && value <= static_cast<unsigned>(kLargestFitPixels) ? static_cast<int32_t>(value) : 0;
}

int32_t ReadFitPixels(const wchar_t* key) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return 0;
    return FitPixels(GetPrivateProfileIntW(kUserSection, key, 0, path));
}

}  // namespace

bool ReadFastMode() { return ReadSwitch(kFastKey); }
bool ReadAnnotations() { return ReadSwitch(kAnnotationsKey); }

PageScale ReadPageScale() {
    PageScale scale;
    scale.dpi = ReadDpi();
    scale.width = ReadFitPixels(kWidthKey);
    scale.height = ReadFitPixels(kHeightKey);
    return scale;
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

// A switch's value as GetPrivateProfileStringW gives it into 4 characters: on only when 1.
bool IsOne(const wchar_t* value) {
    wchar_t text[4];
    ProfileValue(value, text, ARRAYSIZE(text));
    return lstrcmpW(text, L"1") == 0;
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
        // the values one by one.
        PageScale scale = ReadPageScale();
        settings.dpi = scale.dpi;
        settings.width = scale.width;
        settings.height = scale.height;
        settings.fast = ReadFastMode();
        settings.annots = ReadAnnotations();
        return settings;
    }
    bool dpiSeen = false, fastSeen = false, widthSeen = false, heightSeen = false, annotsSeen = false;
    for (const wchar_t* entry = section; *entry; entry += lstrlenW(entry) + 1) {
        const wchar_t* equals = wcschr(entry, L'=');
        if (!equals) continue;
        size_t keyLength = static_cast<size_t>(equals - entry);
        if (!dpiSeen && SameKey(entry, keyLength, kDpiKey)) {
            dpiSeen = true;
            settings.dpi = ProfileInt(equals + 1, kDefaultDpi);
        } else if (!fastSeen && SameKey(entry, keyLength, kFastKey)) {
            fastSeen = true;
            settings.fast = IsOne(equals + 1);
        } else if (!widthSeen && SameKey(entry, keyLength, kWidthKey)) {
            widthSeen = true;
            settings.width = FitPixels(ProfileInt(equals + 1, 0));
        } else if (!heightSeen && SameKey(entry, keyLength, kHeightKey)) {
            heightSeen = true;
            settings.height = FitPixels(ProfileInt(equals + 1, 0));
        } else if (!annotsSeen && SameKey(entry, keyLength, kAnnotationsKey)) {
            annotsSeen = true;
            settings.annots = IsOne(equals + 1);
        }
    }
    return settings;
}

}  // namespace morvane
