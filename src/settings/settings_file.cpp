#include "settings/settings.h"

#include <shlwapi.h>
#include <winternl.h>

#include <cwchar>

#include "interface/module.h"
#include "settings/settings_keys.h"

namespace morvane {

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

namespace {

// A value as its row reads it.
unsigned RowValue(const SettingRow& row, const wchar_t* value) {
    if (row.kind == SettingKind::kSwitch) return IsOne(value) ? 1 : 0;
    const unsigned number = ProfileInt(value, row.defaultValue);
    return number >= row.least && number <= row.most ? number : row.defaultValue;
}

// [UserSetting] as GetPrivateProfileSectionW gives it, whole: into fixed
// local memory when it does not fit the first buffer (no file written by hand
// is that long), up to a million characters; what fits of one still longer.
class SectionText {
public:
    explicit SectionText(const wchar_t* path) {
        DWORD length = GetPrivateProfileSectionW(kUserSection, first_, ARRAYSIZE(first_), path);
        text_ = first_;
        for (DWORD capacity = 2 * ARRAYSIZE(first_); length >= capacity / 2 - 2 && capacity <= kLargest; capacity *= 2) {
            win::UniqueLocal larger(LocalAlloc(LMEM_FIXED, capacity * sizeof(wchar_t)));
            if (!larger) break;
            length = GetPrivateProfileSectionW(kUserSection, larger.as<wchar_t>(), capacity, path);
            larger_ = static_cast<win::UniqueLocal&&>(larger);
            text_ = larger_.as<wchar_t>();
        }
    }
    const wchar_t* text() const { return text_; }

private:
    static constexpr DWORD kLargest = 1u << 20;
    wchar_t first_[4096];
    win::UniqueLocal larger_;
    const wchar_t* text_;
};

}  // namespace

UserSettings ReadUserSettings() {
    UserSettings settings;
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return settings;
    SectionText section(path);
    bool seen[kSettingCount] = {};
    for (const wchar_t* entry = section.text(); *entry; entry += lstrlenW(entry) + 1) {
        const wchar_t* equals = wcschr(entry, L'=');
        if (!equals) continue;
        const size_t keyLength = static_cast<size_t>(equals - entry);
        for (const SettingRow& row : kSettings) {
            bool& rowSeen = seen[static_cast<int>(row.setting)];
            if (rowSeen || !SameKey(entry, keyLength, row.key)) continue;
            rowSeen = true;
            settings.Set(row.setting, RowValue(row, equals + 1));
            break;
        }
    }
    return settings;
}

}  // namespace morvane
