// Shared set-up of the listing and rendering tests: the engine started once,
// this program as the module (its settings file is the .ini beside it), and
// a clean working folder before and after each test.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "archive/request.h"
#include "internal/module_code_test.h"
#include "pages/listing.h"
#include "pages/render.h"
#include "plugin/interface_code.h"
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

// The listing, and the image of a page, of source, each made by a request of
// its own; the outcome as the host's result code.
inline int List(const wchar_t* source, HLOCAL* listing) {
    morvane::Request request(source);
    morvane::ListingBlock block;
    const int rc = morvane::InterfaceCode(morvane::BuildListing(request.document(), &block));
    *listing = block.Release();
    return rc;
}
inline int Render(const wchar_t* source, uint64_t index, HLOCAL* image) {
    morvane::Request request(source);
    return morvane::InterfaceCode(morvane::RenderPageImage(request.document(), index, image));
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
