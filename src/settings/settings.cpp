#include "settings/settings.h"

#include <shlwapi.h>
#include <wincrypt.h>

#include <cstring>

#include "plugin/module.h"
#include "win/handles.h"

namespace {

constexpr char kUserSection[] = "UserSetting";
constexpr char kDpiKey[] = "dpi";
constexpr char kFastKey[] = "fast";
constexpr char kSystemSection[] = "SystemSetting";
constexpr char kPasswordKey[] = "pw";
constexpr UINT kDefaultDpi = 300;
constexpr int kPasswordMaxBytes = kPasswordCapacity - 1;

// A protected value is this marker followed by the base64 text of the
// CryptProtectData blob; any other value is a password typed in by hand.
constexpr char kProtectedMarker[] = "dpapi:";
constexpr int kProtectedMarkerLength = sizeof kProtectedMarker - 1;

// Upper bound for a value read from the file; far above any protected form.
constexpr DWORD kValueLimit = 1 << 20;

// Fixed local memory that is wiped before it is freed: it may hold a password.
class SecretBuffer {
public:
    ~SecretBuffer() { Reset(); }
    bool Allocate(DWORD size) {
        Reset();
        memory_.reset(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, size));
        size_ = memory_ ? size : 0;
        return static_cast<bool>(memory_);
    }
    void Reset() {
        if (memory_) SecureZeroMemory(memory_.get(), size_);
        memory_.reset();
        size_ = 0;
    }
    char* chars() const { return memory_.as<char>(); }
    BYTE* bytes() const { return memory_.as<BYTE>(); }
    DWORD size() const { return size_; }

private:
    win::UniqueLocal memory_;
    DWORD size_ = 0;
};

// The whole value of SystemSetting/pw, however long. False if there is no
// settings path or the value cannot be held.
bool ReadPasswordValue(SecretBuffer& value) {
    char path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    for (DWORD size = 512; size <= kValueLimit; size *= 2) {
        if (!value.Allocate(size)) return false;
        DWORD length = GetPrivateProfileStringA(kSystemSection, kPasswordKey, "", value.chars(), size, path);
        if (length < size - 1) return true;  // it fitted
    }
    return false;
}

// Copies at most kPasswordMaxBytes bytes of text (stopping at a zero byte) into out.
void SetPassword(Password& out, const char* text, DWORD length) {
    DWORD n = 0;
    while (n < length && n < static_cast<DWORD>(kPasswordMaxBytes) && text[n]) {
        out.text[n] = text[n];
        ++n;
    }
    out.text[n] = '\0';
}

void Unprotect(const char* base64, Password& out) {
    DWORD blobSize = 0;
    if (!CryptStringToBinaryA(base64, 0, CRYPT_STRING_BASE64, nullptr, &blobSize, nullptr, nullptr) ||
        blobSize == 0)
        return;
    SecretBuffer blob;
    if (!blob.Allocate(blobSize)) return;
    if (!CryptStringToBinaryA(base64, 0, CRYPT_STRING_BASE64, blob.bytes(), &blobSize, nullptr, nullptr))
        return;
    DATA_BLOB in = {blobSize, blob.bytes()};
    DATA_BLOB plain = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return;
    SetPassword(out, reinterpret_cast<const char*>(plain.pbData), plain.cbData);
    if (plain.pbData) {
        SecureZeroMemory(plain.pbData, plain.cbData);
        LocalFree(plain.pbData);
    }
}

}  // namespace

bool SettingsFilePath(char* path) {
    char module[MAX_PATH];
    DWORD length = GetModuleFileNameA(g_moduleHandle, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;  // none, or cut short
    if (!PathRenameExtensionA(module, ".ini")) return false;
    lstrcpynA(path, module, MAX_PATH);
    return true;
}

unsigned ReadDpi() {
    char path[MAX_PATH];
    if (!SettingsFilePath(path)) return kDefaultDpi;
    return GetPrivateProfileIntA(kUserSection, kDpiKey, kDefaultDpi, path);
}

bool ReadFastMode() {
    char path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    char value[4];
    GetPrivateProfileStringA(kUserSection, kFastKey, "", value, sizeof value, path);
    return lstrcmpA(value, "1") == 0;
}

namespace {

// The profile routines compare key names without regard to letter case.
bool SameKey(const char* entry, size_t length, const char* key) {
    size_t n = 0;
    for (; n < length && key[n]; ++n) {
        char a = entry[n], b = key[n];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return n == length && key[n] == '\0';
}

// A value as GetPrivateProfileStringA hands it out into a buffer of capacity
// bytes: one pair of enclosing quotes taken off, cut to capacity - 1.
void ProfileValue(const char* value, char* out, size_t capacity) {
    size_t length = lstrlenA(value);
    if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
        ++value;
        length -= 2;
    }
    size_t n = length < capacity - 1 ? length : capacity - 1;
    memcpy(out, value, n);
    out[n] = '\0';
}

typedef LONG(NTAPI* CharToIntegerFn)(const char* text, ULONG base, ULONG* value);

// As GetPrivateProfileIntA turns a value into a number: an empty value is the
// default; otherwise the system's own conversion (sign, decimal or prefixed
// bases), of at most 29 characters.
unsigned ProfileInt(const char* value, unsigned defaultValue) {
    char text[30];
    ProfileValue(value, text, sizeof text);
    if (!text[0]) return defaultValue;
    const auto convert = reinterpret_cast<CharToIntegerFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlCharToInteger")));
    ULONG result = 0;
    if (convert) convert(text, 0, &result);
    return result;
}

}  // namespace

UserSettings ReadUserSettings() {
    UserSettings settings;
    char path[MAX_PATH];
    if (!SettingsFilePath(path)) return settings;
    char section[4096];
    DWORD length = GetPrivateProfileSectionA(kUserSection, section, sizeof section, path);
    if (length >= sizeof section - 2) {
        // Too long to take in one piece (no such file is written by hand):
        // the two values one by one.
        settings.dpi = ReadDpi();
        settings.fast = ReadFastMode();
        return settings;
    }
    bool dpiSeen = false, fastSeen = false;
    for (const char* entry = section; *entry; entry += lstrlenA(entry) + 1) {
        const char* equals = strchr(entry, '=');
        if (!equals) continue;
        size_t keyLength = static_cast<size_t>(equals - entry);
        if (!dpiSeen && SameKey(entry, keyLength, kDpiKey)) {
            dpiSeen = true;
            settings.dpi = ProfileInt(equals + 1, kDefaultDpi);
        } else if (!fastSeen && SameKey(entry, keyLength, kFastKey)) {
            fastSeen = true;
            char value[4];
            ProfileValue(equals + 1, value, sizeof value);
            settings.fast = lstrcmpA(value, "1") == 0;
        }
    }
    return settings;
}

void ReadRememberedPassword(Password& out) {
    out.text[0] = '\0';
    SecretBuffer value;
    if (!ReadPasswordValue(value)) return;
    const char* text = value.chars();
    if (StrCmpNA(text, kProtectedMarker, kProtectedMarkerLength) == 0)
        Unprotect(text + kProtectedMarkerLength, out);
    else
        SetPassword(out, text, value.size());
}

void StoreRememberedPassword(const char* password) {
    char path[MAX_PATH];
    if (!password || !SettingsFilePath(path)) return;

    DWORD length = 0;
    while (length < static_cast<DWORD>(kPasswordMaxBytes) && password[length]) ++length;
    if (length == 0) {
        // An empty value reads back as the empty password.
        WritePrivateProfileStringA(kSystemSection, kPasswordKey, "", path);
        return;
    }

    DATA_BLOB plain = {length, reinterpret_cast<BYTE*>(const_cast<char*>(password))};
    DATA_BLOB blob = {};
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob))
        return;  // never written in the clear
    win::UniqueLocal blobOwner(blob.pbData);

    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringA(blob.pbData, blob.cbData, flags, nullptr, &chars) || chars == 0) return;
    SecretBuffer value;
    if (!value.Allocate(kProtectedMarkerLength + chars + 1)) return;
    lstrcpynA(value.chars(), kProtectedMarker, kProtectedMarkerLength + 1);
    DWORD written = chars;
    if (!CryptBinaryToStringA(blob.pbData, blob.cbData, flags, value.chars() + kProtectedMarkerLength, &written))
        return;
    // A profile value is one line.
    for (char* c = value.chars() + kProtectedMarkerLength; *c; ++c)
        if (*c == '\r' || *c == '\n') return;
    WritePrivateProfileStringA(kSystemSection, kPasswordKey, value.chars(), path);
}
