// [SystemSetting] pw, the password confirmed last in the prompt, and
// pw01 ... pw16, the earlier ones that opened a document.
#include <windows.h>

#include <cwchar>

#include "settings/password_protection.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

namespace morvane {

namespace {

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

bool ReadPassword(const wchar_t* key, Password& out) {
    out.text[0] = L'\0';
    SecretBuffer value;
    if (!ReadValue(key, value)) return false;
    PasswordFromValue(value.wide(), out);
    return true;
}

bool SamePassword(const wchar_t* a, const wchar_t* b) { return wcscmp(a, b) == 0; }

void PutInList(const wchar_t* password, const wchar_t* storedValue, bool moveToFront);

// pw is about to change. A value this module's prompt stored has been put in
// the list already if it ever opened a document (one that never did was
// mistyped, and stays out of it). Any other value (stored by an earlier
// release, or written by hand) has not: it goes to the front of the list, so
// that no password the user had is lost.
void KeepEarlierPassword(const wchar_t* password) {
    SecretBuffer value;
    if (!ReadValue(kPasswordKey, value) || !value.wide()[0]) return;
    StoredForm form = StoredFormOf(value.wide());
    if (form == StoredForm::kCurrent) return;
    Password earlier;
    PasswordFromValue(value.wide(), earlier);
    if (!earlier.text[0] || SamePassword(earlier.text, password)) return;
    // An earlier release's protected value as it stands; one in the clear protected.
    PutInList(earlier.text, form == StoredForm::kEarlier ? value.wide() : nullptr, false);
}

}  // namespace

void ReadRememberedPassword(Password& out) { ReadPassword(kPasswordKey, out); }

void StoreRememberedPassword(const wchar_t* password) {
    wchar_t path[MAX_PATH];
    if (!password || !SettingsFilePath(path)) return;
    KeepEarlierPassword(password);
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
        KeptPasswordKey(i, key);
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

void KeepOpeningPassword(const wchar_t* password) { PutInList(password, nullptr, true); }

namespace {

// Puts password at the front of the list (pw01), the others moved down and the
// 17th dropped; storedValue, when given, is written for it as it stands (else
// it is protected anew). Already in the list: it is moved to the front when
// moveToFront, else left where it is.
void PutInList(const wchar_t* password, const wchar_t* storedValue, bool moveToFront) {
    wchar_t path[MAX_PATH];
    if (!password || !password[0] || !SettingsFilePath(path)) return;

    // The list as stored, and where the password stands in it.
    SecretBuffer stored[kKeptPasswordCount];
    int found = -1;
    for (int i = 0; i < kKeptPasswordCount; ++i) {
        wchar_t key[8];
        KeptPasswordKey(i, key);
        if (!ReadValue(key, stored[i])) return;
        if (!stored[i].wide()[0]) {
            stored[i].Reset();
            continue;
        }
        if (found < 0) {
            Password kept;
            PasswordFromValue(stored[i].wide(), kept);
            if (kept.text[0] && SamePassword(kept.text, password)) {
                if (i == 0 || !moveToFront) return;  // at the front already, or to stay where it is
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
    } else if (storedValue) {
        order[0] = storedValue;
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
        KeptPasswordKey(i, key);
        WritePrivateProfileStringW(kSystemSection, key, next, path);  // null removes the key
    }
}

}  // namespace

}  // namespace morvane
