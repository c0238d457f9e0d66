#include "settings/password_protection.h"

#include <shlwapi.h>
#include <wincrypt.h>

#include <cstring>

namespace morvane {

namespace {

constexpr int kPasswordMaxChars = kPasswordCapacity - 1;

// A protected value is a marker followed by the base64 text of the
// CryptProtectData blob; any other value is a password typed in by hand.
// Passwords are protected as UTF-8; values written by earlier versions hold
// the password in the ANSI code page.
constexpr wchar_t kProtectedMarker[] = L"dpapi-utf8:";
constexpr wchar_t kCodePageMarker[] = L"dpapi:";
constexpr int kProtectedMarkerLength = sizeof kProtectedMarker / sizeof(wchar_t) - 1;
constexpr int kCodePageMarkerLength = sizeof kCodePageMarker / sizeof(wchar_t) - 1;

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

}  // namespace

StoredForm StoredFormOf(const wchar_t* value) {
    if (StrCmpNW(value, kProtectedMarker, kProtectedMarkerLength) == 0) return StoredForm::kCurrent;
    if (StrCmpNW(value, kCodePageMarker, kCodePageMarkerLength) == 0) return StoredForm::kEarlier;
    return StoredForm::kClear;
}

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

}  // namespace morvane
