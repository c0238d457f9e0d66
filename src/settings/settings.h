// The settings file beside the module (same name, extension .ini):
// [UserSetting] with the keys of the table of settings (settings_table.h) and
// [SystemSetting] pw=<the password confirmed last in the prompt>,
// pw01 ... pw16=<earlier passwords that opened a document, latest first>. Read and written as wide text, so the file
// is found wherever the module lives; the file keeps its own encoding.
#pragma once
#include <windows.h>

#include "settings/settings_table.h"
#include "win/handles.h"

namespace morvane {

constexpr int kPasswordCapacity = 260;  // at most 259 characters and the terminator

// A password in a fixed buffer, wiped when it goes out of scope.
struct Password {
    wchar_t text[kPasswordCapacity] = {};
    Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password() { SecureZeroMemory(text, sizeof text); }
};

// The password prompt as the opening of a document sees it: a callback the
// request hands down, so that the engine side shows no dialog itself.
enum class PromptAnswer { kCancelled, kConfirmed, kConfirmedMeanwhile };
struct PasswordPrompt {
    // How many prompts have been confirmed so far; noted before the passwords
    // the module has are tried, so that one confirmed meanwhile is tried too.
    unsigned (*confirmedSoFar)();
    // Asks the user for the password of documentName, unless a prompt was
    // confirmed since *seen (then typed receives what it confirmed).
    PromptAnswer (*ask)(Password& typed, const wchar_t* documentName, unsigned* seen);
};

// Writes the settings path into path (MAX_PATH wide chars); false if it cannot be formed.
bool SettingsFilePath(wchar_t* path);
// [SystemSetting] pw and pw01 ... pw16: whether the file holds any of them,
// and removing every one of them (the rest of the file stays as it is).
// Failures are not reported; AnyRememberedPassword tells afterwards.
bool AnyRememberedPassword();
void ForgetRememberedPasswords();

// The values of [UserSetting] from one read of the file (one section read,
// each line taken as the profile functions take it: the first line of a key
// counts, its letter case aside), each as its row (settings_table.h) reads
// it. A request reads them once (settings_snapshot.h).
UserSettings ReadUserSettings();

// [SystemSetting] pw: the password confirmed last in the prompt.
void ReadRememberedPassword(Password& out);             // empty when none is remembered
void StoreRememberedPassword(const wchar_t* password);  // failures are not reported

// [SystemSetting] pw01 ... pw16: passwords that opened a document, the latest
// first, tried after pw so that a mistyped password loses none of them.
constexpr int kKeptPasswordCount = 16;

// The kept passwords in their order, pw01 first, as stored; keys that hold
// none (lines removed by hand) are passed over. Reading them is cheap: each is
// unprotected only when Get asks for it.
class KeptPasswords {
public:
    KeptPasswords() = default;
    KeptPasswords(const KeptPasswords&) = delete;
    KeptPasswords& operator=(const KeptPasswords&) = delete;
    ~KeptPasswords() { Clear(); }

    void Read();
    int count() const { return count_; }
    // The index-th of them; empty when it cannot be unprotected.
    void Get(int index, Password& out) const;

private:
    void Clear();
    win::UniqueLocal stored_[kKeptPasswordCount];  // wide text, as in the file
    DWORD sizes_[kKeptPasswordCount] = {};         // bytes, for wiping
    int count_ = 0;
};

// password has just opened a document: it goes to the front of the list (pw01),
// the others move down, and the 17th is dropped. Nothing is written when it
// is at the front already. Failures are not reported.
void KeepOpeningPassword(const wchar_t* password);

}  // namespace morvane
