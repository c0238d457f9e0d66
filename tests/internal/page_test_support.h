// Shared set-up of the listing and rendering tests: the engine started once,
// this program as the module (its settings file is the .ini beside it), and
// a clean working folder before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "internal/module_code_test.h"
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

class PageTest : public ModuleCodeTest {
protected:
    void SetUp() override {
        ModuleCodeTest::SetUp();
        testenv::DeleteTree(WorkFolder());
    }
    void TearDown() override {
        ModuleCodeTest::TearDown();
        testenv::DeleteTree(WorkFolder());
    }

    void SetDpi(const char* value) {
        ASSERT_TRUE(WritePrivateProfileStringW(L"UserSetting", L"dpi", FromUtf8(value).c_str(), settings_.c_str()));
    }
};

}  // namespace pagetest
