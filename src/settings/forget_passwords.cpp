// Forgetting the remembered passwords: [SystemSetting] pw, the password
// confirmed last, and pw01 ... pw16, the earlier ones that opened a document.
#include <windows.h>
#include <shlwapi.h>

#include "settings/settings.h"
#include "interface/names.h"
#include "settings/settings_keys.h"

namespace morvane {

namespace {

constexpr DWORD kKeyListCapacity = 4096;

// The key names of [SystemSetting], each ended by a zero and the list by one
// more; false when the list was cut short.
bool ReadKeyNames(const wchar_t* path, wchar_t* names) {
    DWORD length = GetPrivateProfileStringW(kSystemSection, nullptr, L"", names, kKeyListCapacity, path);
    return length < kKeyListCapacity - 2;
}

// The password keys by name: pw, then pw01 to pw16.
void PasswordKey(int index, wchar_t (&key)[8]) {
    if (index == 0)
        lstrcpynW(key, kPasswordKey, 8);
    else
        KeptPasswordKey(index - 1, key);
}

bool Listed(const wchar_t* names, const wchar_t* key) {
    for (const wchar_t* name = names; *name; name += lstrlenW(name) + 1)
        if (SameName(name, key)) return true;
    return false;
}

// Calls f(path, key) for each password key the file holds; false without a path.
template <class F> bool ForEachPasswordKey(F f) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path) || GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return false;
    wchar_t names[kKeyListCapacity];
    const bool complete = ReadKeyNames(path, names);
    for (int i = 0; i <= kKeptPasswordCount; ++i) {
        wchar_t key[8];
        PasswordKey(i, key);
        // A list cut short is taken to hold every key.
        if (!complete || Listed(names, key)) f(path, key);
    }
    return true;
}

}  // namespace

bool AnyRememberedPassword() {
    bool any = false;
    ForEachPasswordKey([&](const wchar_t*, const wchar_t*) { any = true; });
    return any;
}

void ForgetRememberedPasswords() {
    // Only keys that are there are removed: a file without them is left as it is.
    ForEachPasswordKey([](const wchar_t* path, const wchar_t* key) {
        WritePrivateProfileStringW(kSystemSection, key, nullptr, path);
    });
}

}  // namespace morvane
