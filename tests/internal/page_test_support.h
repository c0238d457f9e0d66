// Shared set-up of the listing and rendering tests: the engine started once,
// this program as the module (its settings file is the .ini beside it), and
// a clean working folder before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "pdf/pdfium.h"
#include "plugin/module.h"
#include "settings/settings.h"
#include "support/test_env.h"

namespace pagetest {

inline std::wstring WorkFolder() { return testenv::PrivateTemp() + L"\\morvane"; }

// Names of the files in the working folder.
inline std::vector<std::wstring> WorkFolderFiles() {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((WorkFolder() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool started = (FPDF_InitLibrary(), true);
        (void)started;
    }
    void SetUp() override {
        g_moduleHandle = GetModuleHandleW(nullptr);
        SetThreadLocale(0x409);
        char path[MAX_PATH];
        ASSERT_TRUE(SettingsFilePath(path));
        settings_ = path;
        DeleteFileA(settings_.c_str());
        testenv::DeleteTree(WorkFolder());
    }
    void TearDown() override {
        DeleteFileA(settings_.c_str());
        testenv::DeleteTree(WorkFolder());
    }

    void SetDpi(const char* value) {
        ASSERT_TRUE(WritePrivateProfileStringA("UserSetting", "dpi", value, settings_.c_str()));
    }

    std::string settings_;
};

}  // namespace pagetest
