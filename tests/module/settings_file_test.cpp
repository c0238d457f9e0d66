// The settings file is found, read and written beside the module wherever the
// module lives, whatever letters its folder's name holds, and an ANSI file
// stays ANSI when the module writes to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

// The first member's image length: 54 + stride x height for a 612 x 792 point page.
uint64_t FirstImageLength(PluginApi& api, const wchar_t* fixture, int* result) {
    HLOCAL h = nullptr;
    *result = api.GetArchiveInfoW(testenv::Fixture(fixture).c_str(), 0, 0, &h);
    if (!h) return 0;
    uint64_t length = static_cast<const HostEntryW*>(h)->filesize;
    LocalFree(h);
    return length;
}

constexpr uint64_t ImageLength(uint64_t width, uint64_t height) { return 54 + ((3 * width + 3) & ~3ull) * height; }

std::string FileText(const std::wstring& path) {
    const std::vector<unsigned char> bytes = testenv::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(SettingsFile, BesideTheModuleInAFolderOfAnyName) {
    const wchar_t* const folders[] = {
        L"mod2",
        L"\u043c\u043e\u0434",        // мод: not in the ANSI code page 1252
        L"\u65e5\u672c \u00e9t\u00e9",  // 日本 été
    };
    const std::string settings = "; the user's own notes\r\n[UserSetting]\r\ndpi=150\r\n";
    for (const wchar_t* name : folders) {
        SCOPED_TRACE(testenv::Narrow(name, CP_UTF8));
        testenv::ScratchDir root;
        const std::wstring folder = root / name;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring module = testenv::PutModuleInto(folder);
        ASSERT_FALSE(module.empty());
        const std::wstring ini = folder + L"\\morvane.ini";
        ASSERT_TRUE(testenv::WriteFileBytes(ini, settings.data(), settings.size()));

        PluginApi api;
        ASSERT_TRUE(api.Load(module.c_str())) << GetLastError();
        wchar_t loaded[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(api.module, loaded, MAX_PATH), 0u);
        EXPECT_EQ(lstrcmpiW(loaded, module.c_str()), 0) << "another copy of the module answered";

        // dpi 150 halves the pages.
        int result = -99;
        EXPECT_EQ(FirstImageLength(api, L"three_pages.pdf", &result), ImageLength(306, 396));
        EXPECT_EQ(result, 0);

        // A typed password is remembered there, and the file stays as the user wrote it, in ANSI.
        {
            testenv::PromptWatcher watcher(GetCurrentThreadId(),
                                           [](HWND) { return testenv::PromptReply{true, std::wstring(L"secret")}; });
            FirstImageLength(api, L"protected_aes256.pdf", &result);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(watcher.prompts(), 1);
        }
        const std::string written = FileText(ini);
        EXPECT_EQ(written.substr(0, settings.size()), settings);
        EXPECT_NE(written.find("[SystemSetting]\r\npw=dpapi"), std::string::npos) << written;
        EXPECT_EQ(written.find('\0'), std::string::npos) << "no longer an ANSI file";
        {
            testenv::PromptWatcher watcher(GetCurrentThreadId());
            EXPECT_EQ(FirstImageLength(api, L"protected_aes256.pdf", &result), ImageLength(306, 396));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(watcher.prompts(), 0) << "the remembered password was not found";
        }
        api.Unload();
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }
}

}  // namespace
