/*
 * Works out which remembered password opened a document when the prompt never came, by comparing
 * two snapshots of the plug-in's settings. main takes one RememberedValues before the command and
 * one after it, and UnaskedPasswordNote looks for what moved to the front of the kept list. The
 * order matters: a first snapshot taken after the run would show no change. The note names keys
 * such as pw03, not the passwords.
 */
#include "password_note.h"

#include <windows.h>

#include <cwchar>

#include "settings/password_protection.h"
#include "settings/settings_keys.h"

using namespace morvane;

namespace {

// The whole value, however long (a protected one is a few hundred characters).
std::wstring ReadValue(const std::wstring& ini, const wchar_t* key) {
    std::wstring value;
    for (DWORD chars = 512; chars <= kValueLimit; chars *= 2) {
        value.assign(chars, L'\0');
        const DWORD length = GetPrivateProfileStringW(kSystemSection, key, L"", &value[0], chars, ini.c_str());
        // A value that does not fit is cut to chars - 1 characters, so that length may mean a cut
        // one. A value of exactly 511 characters is therefore read again with room for 1024.
        if (length < chars - 1) {
            value.resize(length);
            return value;
        }
        // Done before the next assign, which may free this buffer with part of a value still in
        // it.
        SecureZeroMemory(&value[0], value.size() * sizeof(wchar_t));
    }
    // A value too long for kValueLimit looks the same as one that is not set.
    return std::wstring();
}

void Wipe(std::wstring& text) {
    // Must come before clear(), which sets the size to 0 and would leave nothing to overwrite.
    if (!text.empty()) SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}

bool IsGiven(const std::wstring& stored, const std::wstring& given) {
    Password password;
    // The stored form may be protected, so it is decoded before the comparison. A value that
    // decodes to no text matches nothing, not even an empty given password.
    PasswordFromValue(stored.c_str(), password);
    return password.text[0] && given == password.text;
}

std::wstring KeptName(size_t index) {
    wchar_t key[8];
    KeptPasswordKey(static_cast<int>(index), key);
    return key;
}

}  // namespace

RememberedValues::RememberedValues(const std::wstring& ini) : kept_(kKeptPasswordCount) {
    // kept_ already has its full count of empty strings here, so indexing it stays valid.
    if (ini.empty()) return;  // read nothing (an empty name would be the system's own file)
    last_ = ReadValue(ini, kPasswordKey);
    for (int i = 0; i < kKeptPasswordCount; ++i) {
        wchar_t key[8];
        KeptPasswordKey(i, key);
        kept_[i] = ReadValue(ini, key);
    }
}

RememberedValues::~RememberedValues() {
    Wipe(last_);
    for (std::wstring& value : kept_) Wipe(value);
}

std::wstring UnaskedPasswordNote(const RememberedValues& before, const RememberedValues& after,
                                 const std::wstring& given, const std::wstring& ini) {
    const std::wstring lead = L"the password given with --password was not asked for: ";
    const std::vector<std::wstring>& was = before.kept();
    const std::vector<std::wstring>& now = after.kept();
    if (now == was) {
        if (was.empty() || was[0].empty()) return lead + L"the document needs no password";
        return lead + L"the document needs none, or the password remembered first (" + KeptName(0) + L" in " + ini +
               L") opened it" + (IsGiven(was[0], given) ? L", which is the one given" : L"");
    }
    const std::wstring& opener = now.empty() ? std::wstring() : now[0];
    // Which one and where: "the password remembered as pw03 (in INI", or new
    // at the front, pw, which had opened no document before: confirmed last
    // in the prompt (stored protected), or written there by hand.
    std::wstring which;
    // With A, B, C before and C, A, B after, the opener C is found at index 2 and named pw03.
    // Unset slots are skipped, so an empty opener matches none of them.
    for (size_t i = 0; i < was.size() && which.empty(); ++i)
        if (!was[i].empty() && was[i] == opener) which = L"the password remembered as " + KeptName(i) + L" (in ";
    if (which.empty())
        which = StoredFormOf(before.last().c_str()) == StoredForm::kClear
                    ? L"the password written by hand as " + std::wstring(kPasswordKey) + L" (in "
                    : L"the password confirmed last in the prompt (" + std::wstring(kPasswordKey) + L" in ";
    return lead + which + ini + L", now " + KeptName(0) + L") opened the document" +
           (IsGiven(opener, given) ? L"; it is the one given" : L"");
}
