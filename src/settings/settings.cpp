#include "settings/settings.h"

#include <shlwapi.h>
#include <wincrypt.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <utility>

#include "plugin/module.h"
#include "win/handles.h"

namespace {

constexpr wchar_t kUserSection[] = L"UserSetting";
constexpr wchar_t kDpiKey[] = L"dpi";
constexpr wchar_t kFastKey[] = L"fast";
constexpr wchar_t kWidthKey[] = L"width";
constexpr wchar_t kHeightKey[] = L"height";
constexpr wchar_t kAnnotationsKey[] = L"annots";
constexpr wchar_t kSystemSection[] = L"SystemSetting";
constexpr wchar_t kPasswordKey[] = L"pw";
constexpr UINT kDefaultDpi = 300;
constexpr int kPasswordMaxChars = kPasswordCapacity - 1;

// A protected value is a marker followed by the base64 text of the
// CryptProtectData blob; any other value is a password typed in by hand.
// Passwords are protected as UTF-8; values written by earlier versions hold
// the password in the ANSI code page.
constexpr wchar_t kProtectedMarker[] = L"dpapi-utf8:";
constexpr wchar_t kCodePageMarker[] = L"dpapi:";
constexpr int kProtectedMarkerLength = sizeof kProtectedMarker / sizeof(wchar_t) - 1;
constexpr int kCodePageMarkerLength = sizeof kCodePageMarker / sizeof(wchar_t) - 1;

// Upper bound for a value read from the file, in characters; far above any protected form.
constexpr DWORD kValueLimit = 1 << 20;

// Fixed local memory that is wiped before it is freed: it may hold a password.
class SecretBuffer {
public:
    SecretBuffer() = default;
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    ~SecretBuffer() { Reset(); }
    bool Allocate(DWORD bytes) {
        Reset();
        memory_.reset(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes));
        size_ = memory_ ? bytes : 0;
        return static_cast<bool>(memory_);
    }
    void Reset() {
        if (memory_) SecureZeroMemory(memory_.get(), size_);
        memory_.reset();
        size_ = 0;
    }
    bool empty() const { return !memory_; }
    // Hands the memory over (the new owner wipes it); size receives its bytes.
    win::UniqueLocal Release(DWORD* size) {
        *size = size_;
        size_ = 0;
        return std::move(memory_);
    }
    char* chars() const { return memory_.as<char>(); }
    wchar_t* wide() const { return memory_.as<wchar_t>(); }
    BYTE* bytes() const { return memory_.as<BYTE>(); }
    DWORD size() const { return size_; }  // bytes

private:
    win::UniqueLocal memory_;
    DWORD size_ = 0;
};

// The key of the index-th kept password: pw01 ... pw16.
void KeptKey(int index, wchar_t (&key)[8]) { wsprintfW(key, L"pw%02d", index + 1); }

// The whole value of SystemSetting/key, however long, as wide text. False if
// there is no settings path or the value cannot be held.
bool ReadValue(const wchar_t* key, SecretBuffer& value) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return false;
    for (DWORD chars = 512; chars <= kValueLimit; chars *= 2) {
        if (!value.Allocate(chars * sizeof(wchar_t))) return false;
        DWORD length = GetPrivateProfileStringW(kSystemSection, key, L"", value.wide(), chars, path);
        if (length < chars - 1) return true;  // it fitted
    }
    value.Reset();
    return false;
}

// Copies at most kPasswordMaxChars characters of text (stopping at a zero)
// into out; a pair of UTF-16 units is never cut in half.
void SetPassword(Password& out, const wchar_t* text, size_t length) {
    size_t n = 0;
    while (n < length && n < static_cast<size_t>(kPasswordMaxChars) && text[n]) {
        out.text[n] = text[n];
        ++n;
    }
    if (n > 0 && IS_HIGH_SURROGATE(out.text[n - 1])) --n;  // its partner did not fit, or is missing
    out.text[n] = L'\0';
}

// Narrow text of a code page into out; false when it is not valid text of it.
bool SetPasswordFrom(UINT codePage, const char* text, int bytes, Password& out) {
    out.text[0] = L'\0';
    if (bytes == 0) return true;
    int chars = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0);
    if (chars <= 0) return false;
    SecretBuffer wide;
    if (!wide.Allocate(static_cast<DWORD>(chars) * sizeof(wchar_t))) return false;
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, bytes, wide.wide(), chars) != chars) return false;
    SetPassword(out, wide.wide(), static_cast<size_t>(chars));
    return true;
}

// A protected value's blob unprotected; false when it cannot be (damaged, or another user's).
bool UnprotectBlob(const wchar_t* base64, SecretBuffer& plain) {
    DWORD blobSize = 0;
    if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, nullptr, &blobSize, nullptr, nullptr) ||
        blobSize == 0)
        return false;
    SecretBuffer blob;
    if (!blob.Allocate(blobSize)) return false;
    if (!CryptStringToBinaryW(base64, 0, CRYPT_STRING_BASE64, blob.bytes(), &blobSize, nullptr, nullptr))
        return false;
    DATA_BLOB in = {blobSize, blob.bytes()};
    DATA_BLOB out = {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
    win::UniqueLocal owner(out.pbData);
    bool held = out.cbData < kValueLimit && plain.Allocate(out.cbData + 1);
    if (held) memcpy(plain.bytes(), out.pbData, out.cbData);
    if (out.pbData) SecureZeroMemory(out.pbData, out.cbData);
    return held;
}

// A value as stored (protected, or typed in by hand) turned into the password.
// A value that cannot be unprotected gives the empty password.
void PasswordFromValue(const wchar_t* value, Password& out) {
    out.text[0] = L'\0';
    SecretBuffer plain;
    if (StrCmpNW(value, kProtectedMarker, kProtectedMarkerLength) == 0) {
        if (UnprotectBlob(value + kProtectedMarkerLength, plain))
            SetPasswordFrom(CP_UTF8, plain.chars(), static_cast<int>(plain.size() - 1), out);
        return;
    }
    if (StrCmpNW(value, kCodePageMarker, kCodePageMarkerLength) == 0) {
        if (UnprotectBlob(value + kCodePageMarkerLength, plain) &&
            !SetPasswordFrom(CP_THREAD_ACP, plain.chars(), static_cast<int>(plain.size() - 1), out))
            SetPasswordFrom(CP_ACP, plain.chars(), static_cast<int>(plain.size() - 1), out);
        return;
    }
    // Typed in by hand. In a file of the ANSI code page, the text means what
    // its bytes say in the calling thread's code page, as for every narrow
    // password; anything the code page cannot hold is taken as read.
    const size_t length = lstrlenW(value);
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, value, static_cast<int>(length), nullptr, 0,
                                    nullptr, &lossy);
    if (bytes > 0 && !lossy && plain.Allocate(bytes + 1) &&
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, value, static_cast<int>(length), plain.chars(), bytes,
                            nullptr, &lossy) == bytes &&
        !lossy && SetPasswordFrom(CP_THREAD_ACP, plain.chars(), bytes, out))
        return;
    SetPassword(out, value, length);
}

bool ReadPassword(const wchar_t* key, Password& out) {
    out.text[0] = L'\0';
    SecretBuffer value;
    if (!ReadValue(key, value)) return false;
    PasswordFromValue(value.wide(), out);
    return true;
}

// The protected form of a password, ready to be written: the marker and base64
// text. False when it cannot be made (the password is never written in the clear).
bool ProtectedValue(const wchar_t* password, SecretBuffer& value) {
    size_t length = 0;
    while (length < static_cast<size_t>(kPasswordMaxChars) && password[length]) ++length;
    if (length > 0 && IS_HIGH_SURROGATE(password[length - 1])) --length;  // its partner did not fit
    SecretBuffer utf8;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, password, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || !utf8.Allocate(bytes) ||
        WideCharToMultiByte(CP_UTF8, 0, password, static_cast<int>(length), utf8.chars(), bytes, nullptr,
                            nullptr) != bytes)
        return false;

    DATA_BLOB plain = {static_cast<DWORD>(bytes), utf8.bytes()};
    DATA_BLOB blob = {};
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob))
        return false;
    win::UniqueLocal blobOwner(blob.pbData);

    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringW(blob.pbData, blob.cbData, flags, nullptr, &chars) || chars == 0) return false;
    if (!value.Allocate((kProtectedMarkerLength + chars + 1) * sizeof(wchar_t))) return false;
    lstrcpynW(value.wide(), kProtectedMarker, kProtectedMarkerLength + 1);
    DWORD written = chars;
    if (!CryptBinaryToStringW(blob.pbData, blob.cbData, flags, value.wide() + kProtectedMarkerLength, &written))
        return false;
    // A profile value is one line.
    for (const wchar_t* c = value.wide() + kProtectedMarkerLength; *c; ++c)
        if (*c == L'\r' || *c == L'\n') return false;
    return true;
}

bool SamePassword(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b) == 0; }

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
        // the two values one by one.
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

void ReadRememberedPassword(Password& out) { ReadPassword(kPasswordKey, out); }

void StoreRememberedPassword(const wchar_t* password) {
    wchar_t path[MAX_PATH];
    if (!password || !SettingsFilePath(path)) return;
    if (!password[0]) {
        // An empty value reads back as the empty password.
        WritePrivateProfileStringW(kSystemSection, kPasswordKey, L"", path);
        return;
    }
    SecretBuffer value;
    if (ProtectedValue(password, value)) WritePrivateProfileStringW(kSystemSection, kPasswordKey, value.wide(), path);
}

void KeptPasswords::Read() {
    Clear();
    for (int i = 0; i < kKeptPasswordCount; ++i) {
        wchar_t key[8];
        KeptKey(i, key);
        SecretBuffer value;
        if (!ReadValue(key, value) || !value.wide()[0]) continue;
        stored_[count_] = value.Release(&sizes_[count_]);
        ++count_;
    }
}

void KeptPasswords::Get(int index, Password& out) const {
    out.text[0] = L'\0';
    if (index >= 0 && index < count_) PasswordFromValue(stored_[index].as<wchar_t>(), out);
}

void KeptPasswords::Clear() {
    for (int i = 0; i < count_; ++i) {
        SecureZeroMemory(stored_[i].get(), sizes_[i]);
        stored_[i].reset();
        sizes_[i] = 0;
    }
    count_ = 0;
}

void KeepOpeningPassword(const wchar_t* password) {
    wchar_t path[MAX_PATH];
    if (!password || !password[0] || !SettingsFilePath(path)) return;

    // The list as stored, and where the password stands in it.
    SecretBuffer stored[kKeptPasswordCount];
    int found = -1;
    for (int i = 0; i < kKeptPasswordCount; ++i) {
        wchar_t key[8];
        KeptKey(i, key);
        if (!ReadValue(key, stored[i])) return;
        if (!stored[i].wide()[0]) {
            stored[i].Reset();
            continue;
        }
        if (found < 0) {
            Password kept;
            PasswordFromValue(stored[i].wide(), kept);
            if (kept.text[0] && SamePassword(kept.text, password)) {
                if (i == 0) return;  // at the front already
                found = i;
            }
        }
    }

    // The new list: the password (as stored, or newly protected), then the
    // others in their order, without gaps.
    SecretBuffer fresh;
    const wchar_t* order[kKeptPasswordCount] = {};
    if (found >= 0) {
        order[0] = stored[found].wide();
    } else {
        if (!ProtectedValue(password, fresh)) return;
        order[0] = fresh.wide();
    }
    int count = 1;
    for (int i = 0; i < kKeptPasswordCount && count < kKeptPasswordCount; ++i)
        if (i != found && !stored[i].empty()) order[count++] = stored[i].wide();

    for (int i = 0; i < kKeptPasswordCount; ++i) {
        const wchar_t* now = stored[i].empty() ? nullptr : stored[i].wide();
        const wchar_t* next = order[i];
        if (now == next || (now && next && wcscmp(now, next) == 0)) continue;
        wchar_t key[8];
        KeptKey(i, key);
        WritePrivateProfileStringW(kSystemSection, key, next, path);  // null removes the key
    }
}
