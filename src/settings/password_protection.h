// Passwords as the settings file holds them: protected for this user
// (CryptProtectData), or typed in by hand. Wiped from memory when let go.
#pragma once
#include <windows.h>

#include <utility>

#include "settings/settings.h"
#include "win/handles.h"

namespace morvane {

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

// A value as stored (protected, or typed in by hand) turned into the password.
// A value that cannot be unprotected gives the empty password.
void PasswordFromValue(const wchar_t* value, Password& out);

// How a stored value was written: by this module's prompt (the current
// protected form), by an earlier release (the code-page protected form), or
// by hand (in the clear).
enum class StoredForm { kCurrent, kEarlier, kClear };
StoredForm StoredFormOf(const wchar_t* value);

// The protected form of a password, ready to be written: the marker and base64
// text. False when it cannot be made (the password is never written in the clear).
bool ProtectedValue(const wchar_t* password, SecretBuffer& value);

}  // namespace morvane
