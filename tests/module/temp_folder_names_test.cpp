// A temporary folder whose name has letters outside the ANSI code page (a
// Cyrillic user name on a Western system, say): the working folder and its
// copies are made there all the same, under the usual names, and cleaned up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

class TempFolderNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());  // no password remembered
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.IsSupportedW && api.GetArchiveInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        SetEnvironmentVariableW(L"TMP", testenv::PrivateTemp().c_str());
        SetEnvironmentVariableW(L"TEMP", testenv::PrivateTemp().c_str());
        if (!temp_.empty()) testenv::DeleteTree(temp_);
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
    }

    // The module asks for the temporary folder at every use.
    void UseTemp(const std::wstring& name) {
        temp_ = testenv::PrivateTemp() + L"\\" + name;
        ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
        SetEnvironmentVariableW(L"TMP", temp_.c_str());
        SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    }
    // Names of everything under dir (files and folders), sorted, but for an
    // empty working folder, which stays for the next request while the
    // module is loaded (its unload removes it).
    static std::vector<std::wstring> LeftBehind(const std::wstring& dir) {
        std::vector<std::wstring> names = Everything(dir);
        if (!names.empty() && names.back() == L"morvane" && Everything(dir + L"\\morvane").empty()) names.pop_back();
        return names;
    }
    // Names of everything under dir (files and folders), sorted.
    static std::vector<std::wstring> Everything(const std::wstring& dir) {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            std::wstring name = fd.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return names;
    }
    static int List(const std::wstring& path, int* members) {
        HLOCAL h = nullptr;
        int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &h);
        *members = 0;
        if (h) {
            for (const auto* entry = static_cast<const HostEntryW*>(h); entry->method[0]; ++entry) ++*members;
            LocalFree(h);
        }
        return rc;
    }

    // Every kind of request answers as in an ASCII temporary folder, and no
    // working folder or copy stays behind.
    void WorksThere() {
        const std::wstring three = testenv::Fixture(L"three_pages.pdf");
        HANDLE f = CreateFileW(three.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        EXPECT_EQ(api.IsSupportedW(three.c_str(), f), 1);
        CloseHandle(f);
        // Only an engine that opened the copy can tell a document without pages.
        char head[] = "%PDF-1.7";
        EXPECT_EQ(api.IsSupportedW(testenv::Fixture(L"no_pages.pdf").c_str(), head), 0);

        int members = -1;
        EXPECT_EQ(List(three, &members), 0);
        EXPECT_EQ(members, 3);
        HLOCAL image = nullptr;
        EXPECT_EQ(api.GetFileW(three.c_str(), 1, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        if (image) {
            EXPECT_EQ(std::string(static_cast<const char*>(image), 2), "BM");
            LocalFree(image);
        }

        // While the prompt waits, the copy is there under its usual name.
        std::vector<std::wstring> seen;
        {
            testenv::PromptWatcher watcher(GetCurrentThreadId(), [&](HWND) {
                seen = testenv::FilesIn(temp_ + L"\\morvane");
                return testenv::PromptReply{true, "secret"};
            });
            EXPECT_EQ(List(testenv::Fixture(L"protected_aes256.pdf"), &members), 0);
            EXPECT_EQ(members, 3);
            EXPECT_EQ(watcher.prompts(), 1);
        }
        EXPECT_EQ(seen, std::vector<std::wstring>{L"temp00.pdf"});

        EXPECT_EQ(LeftBehind(temp_), std::vector<std::wstring>{}) << "a copy or another file left behind";
        EXPECT_EQ(Everything(testenv::PrivateTemp() + L"\\morvane"), std::vector<std::wstring>{});
    }

    static PluginApi api;
    std::wstring temp_;
};
PluginApi TempFolderNames::api;

TEST_F(TempFolderNames, CyrillicOnAWesternSystem) {
    if (GetACP() == 1251) GTEST_SKIP() << "Cyrillic letters are in this system's code page";
    SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
    UseTemp(L"\u0412\u0440\u0435\u043c\u044f");  // Время
    WorksThere();
}

TEST_F(TempFolderNames, LatinLetterUnderThreadCodePage932) {
    if (GetACP() == 932) GTEST_SKIP() << "the system code page is 932 itself";
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    UseTemp(L"caf\u00e9");
    WorksThere();
}

// The user cancels the password prompt: the request fails, and neither a copy
// nor the working folder stays, in either mode, whether the prompt came with
// the listing or with a page (its listing made while the password was known).
TEST_F(TempFolderNames, NothingStaysAfterACancelledPrompt) {
    const std::wstring locked = testenv::Fixture(L"protected_aes256.pdf");
    auto settings = [](int fast, bool password) {
        std::string text = "[UserSetting]\r\ndpi=20\r\nfast=" + std::to_string(fast) + "\r\n";
        if (password) text += "[SystemSetting]\r\npw=secret\r\n";
        return testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size());
    };
    struct Row {
        const char* prompted;
        int fast;
        bool listing;  // else a page of a listed document
    };
    const Row rows[] = {{"listing, ordinary", 0, true}, {"listing, fast", 1, true},
                        {"page, ordinary", 0, false},   {"page, fast", 1, false}};
    UseTemp(L"plain");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.prompted);
        int members = 0;
        if (!row.listing) {
            ASSERT_TRUE(settings(0, true));
            ASSERT_EQ(List(locked, &members), 0);
        }
        ASSERT_TRUE(settings(row.fast, false));
        testenv::PromptWatcher watcher(GetCurrentThreadId());  // cancels
        HLOCAL image = nullptr;
        int rc = row.listing ? List(locked, &members)
                             : api.GetFileW(locked.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(watcher.prompts(), 1);
        EXPECT_EQ(LeftBehind(temp_), std::vector<std::wstring>{}) << "left in the temporary folder";
    }
}

}  // namespace
