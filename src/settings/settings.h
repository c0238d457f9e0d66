// The settings file beside the module (same name, extension .ini):
// [UserSetting] dpi=<scale, default 300>, fast=<1 keeps documents open> and
// [SystemSetting] pw=<remembered password>.
// Read on every use, never cached.
#pragma once
#include <windows.h>

constexpr int kPasswordCapacity = 260;  // at most 259 bytes and the terminator

// A narrow password in a fixed buffer, wiped when it goes out of scope.
struct Password {
    char text[kPasswordCapacity] = {};
    Password() = default;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;
    ~Password() { SecureZeroMemory(text, sizeof text); }
};

// Writes the narrow settings path into path (MAX_PATH chars); false if it cannot be formed.
bool SettingsFilePath(char* path);
unsigned ReadDpi();
// [UserSetting] fast: true only for the value 1 (documents kept open between
// requests); absent, 0 or anything else is the ordinary mode.
bool ReadFastMode();
// [SystemSetting] pw and pw01 ... pw16: whether the file holds any of them,
// and removing every one of them (the rest of the file stays as it is).
// Failures are not reported; AnyRememberedPassword tells afterwards.
bool AnyRememberedPassword();
void ForgetRememberedPasswords();

// Both values of [UserSetting] from one read of the file, each as its own
// reader above takes it. Reading the file is the dearest part of a request
// once documents are kept open, so fast mode reads it once per request.
struct UserSettings {
    unsigned dpi = 300;
    bool fast = false;
};
UserSettings ReadUserSettings();
void ReadRememberedPassword(Password& out);      // empty when none is remembered
void StoreRememberedPassword(const char* password);  // failures are not reported
