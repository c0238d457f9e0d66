// Text as the engine takes it: file paths and passwords in UTF-8.
#pragma once
#include <windows.h>

constexpr int kEnginePathCapacity = MAX_PATH * 3 + 1;  // 259 UTF-16 units, 3 bytes each at most

// A narrow password turned into UTF-8: each byte of the code page gives at most
// three bytes. Wiped when it goes out of scope.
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

// password is text in the calling thread's ANSI code page. False when it is
// not valid text of that code page or does not fit.
bool EnginePasswordFrom(const char* password, EnginePassword& out);
