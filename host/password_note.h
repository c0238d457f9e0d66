// The plug-in's remembered passwords around a run with --password that never
// showed the prompt: which of them opened the document, said without the
// password itself.
#pragma once
#include <string>
#include <vector>

// The stored values of [SystemSetting] pw and pw01 ... pw16 in the plug-in's
// settings file, as written there (protected, or typed in by hand), read at
// one moment; nothing is read for an empty ini. Wiped from memory when let go.
class RememberedValues {
public:
    explicit RememberedValues(const std::wstring& ini);
    ~RememberedValues();
    RememberedValues(const RememberedValues&) = delete;
    RememberedValues& operator=(const RememberedValues&) = delete;

    const std::wstring& last() const { return last_; }                 // pw
    const std::vector<std::wstring>& kept() const { return kept_; }     // pw01 ... pw16, "" where not set

private:
    std::wstring last_;
    std::vector<std::wstring> kept_;
};

// What to tell the user when the password given with --password was never
// asked for. The plug-in tries no password first, then pw, then pw01 ...
// pw16, and moves the one that opened a document to the front of pw01 ...
// (not when it is there already): what changed between before and after
// tells which one opened it, and an unchanged list that none did or that
// pw01 did. given is compared with the one named, so that the note can say
// it is the same; no password is ever part of the note.
std::wstring UnaskedPasswordNote(const RememberedValues& before, const RememberedValues& after,
                                 const std::wstring& given, const std::wstring& ini);
