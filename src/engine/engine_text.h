// Text as the engine takes it: file paths and passwords in UTF-8.
#pragma once
#include <windows.h>

namespace morvane {

constexpr int kEnginePathCapacity = MAX_PATH * 3 + 1;  // 259 UTF-16 units, 3 bytes each at most

// A password as the engine takes it, from at most 259 UTF-16 units: UTF-8
// takes at most three bytes for each. Wiped when it goes out of scope.
struct EnginePassword {
    static constexpr int kCapacity = 259 * 3 + 1;
    char text[kCapacity] = {};
    EnginePassword() = default;
    EnginePassword(const EnginePassword&) = delete;
    EnginePassword& operator=(const EnginePassword&) = delete;
    ~EnginePassword() { SecureZeroMemory(text, sizeof text); }
};

// The UTF-8 form of a wide path; false when it does not fit.
bool EnginePath(const wchar_t* path, char (&enginePath)[kEnginePathCapacity]);

// The UTF-8 form of a password; false when it does not fit.
bool EnginePasswordFrom(const wchar_t* password, EnginePassword& out);
// The same password in the calling thread's ANSI code page, the bytes that
// older documents were protected with; false when that code page lacks one of
// its characters or it does not fit.
bool CodePagePasswordFrom(const wchar_t* password, EnginePassword& out);

}  // namespace morvane
