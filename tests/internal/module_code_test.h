// Base of the tests that link the module's code directly: the test program
// stands in for the module, so its handle is the module handle and its
// settings file is the .ini beside it, removed before and after each test.
// The engine is started once, as the module starts it for its first document.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "engine/pdfium.h"
#include "interface/module.h"
#include "settings/settings.h"
#include "support/test_env.h"

// Passwords in the tests are UTF-8 text.
inline std::string Utf8(const wchar_t* text) { return testenv::Narrow(text, CP_UTF8); }
inline std::wstring FromUtf8(const std::string& text) { return testenv::Widen(text, CP_UTF8); }

inline std::string RememberedPassword() {
    morvane::Password password;
    morvane::ReadRememberedPassword(password);
    return Utf8(password.text);
}

class ModuleCodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool started = (FPDF_InitLibrary(), true);
        (void)started;
    }
    void SetUp() override {
        morvane::g_moduleHandle = GetModuleHandleW(nullptr);
        SetThreadLocale(0x409);
        wchar_t path[MAX_PATH];
        ASSERT_TRUE(morvane::SettingsFilePath(path));
        settings_ = path;
        DeleteFileW(settings_.c_str());
    }
    void TearDown() override { DeleteFileW(settings_.c_str()); }

    std::wstring settings_;
};
