// Test programs started at the same moment, as a loaded machine or a rerun
// starts them, each work in a temporary folder of their own, a name no other
// program has, and load a copy of the module of their own from it, whose
// settings file (beside it) is theirs. While a program runs, its folder says
// so (its owner's mark is held); once it has ended, what is left says that.
//
// The test program starts copies of itself that run only the child case
// below; tests/support/temp_cleanup_test.sh starts it to hold a folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

constexpr wchar_t kReportsVar[] = L"MORVANE_PRIVATE_FOLDERS";  // set for the children only: where they report
constexpr wchar_t kIndexVar[] = L"MORVANE_PRIVATE_FOLDERS_INDEX";
constexpr wchar_t kHoldVar[] = L"MORVANE_HOLD_FOLDER";  // set by the clean-up test only
constexpr int kCopies = 3;

// Each copy's own resolution: 100, 150 and 200 give a 612 x 792 point page as
// 204 x 264, 306 x 396 and 408 x 528 pixels.
int DpiOf(int index) { return 100 + 50 * index; }
constexpr uint64_t ImageLength(uint64_t width, uint64_t height) { return 54 + ((3 * width + 3) & ~3ull) * height; }

uint64_t FirstImageLength(PluginApi& api) {
    HLOCAL h = nullptr;
    if (api.GetArchiveInfoW(testenv::Fixture(L"three_pages.pdf").c_str(), 0, 0, &h) != 0 || !h) return 0;
    uint64_t length = static_cast<const HostEntryW*>(h)->filesize;
    LocalFree(h);
    return length;
}

std::string ReadText(const std::wstring& path) {
    std::vector<unsigned char> bytes = testenv::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

size_t FilesStartingWith(const std::wstring& dir, const std::wstring& prefix) {
    size_t n = 0;
    for (const std::wstring& name : testenv::FilesIn(dir))
        if (name.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Waits up to a minute until count files of the name prefix are in dir.
bool AwaitFiles(const std::wstring& dir, const std::wstring& prefix, size_t count) {
    for (int waited = 0; waited < 60000; waited += 10) {
        if (FilesStartingWith(dir, prefix) >= count) return true;
        Sleep(10);
    }
    return false;
}

std::wstring Parent(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }
std::wstring Leaf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

void ExpectOwnCopyLoaded(const PluginApi& api) {
    wchar_t loaded[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(api.module, loaded, MAX_PATH), 0u);
    EXPECT_EQ(lstrcmpiW(loaded, testenv::PrivateModuleCopy().c_str()), 0)
        << "another program's copy answered: " << testenv::Narrow(loaded);
}

// Run in each child: loads its copy with a resolution of its own, waits until
// every copy has loaded its own, then checks that its copy is the one that
// answers, with its settings.
TEST(PrivateFoldersChild, LoadsItsOwnCopy) {
    const std::wstring reports = testenv::EnvValue(kReportsVar);
    if (reports.empty()) GTEST_SKIP() << "run by PrivateFolders.ProgramsStartedAtOnceEachLoadTheirOwnCopy";
    const int index = _wtoi(testenv::EnvValue(kIndexVar).c_str());
    const int dpi = DpiOf(index);
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=" + std::to_string(dpi) + "\r\n"))
        << GetLastError();
    const std::wstring me = L"-" + std::to_wstring(index) + L".txt";
    testenv::WriteFileBytes(reports + L"\\ready" + me, "", 0);
    ASSERT_TRUE(AwaitFiles(reports, L"ready-", kCopies)) << "the other copies did not load theirs";

    ExpectOwnCopyLoaded(api);
    EXPECT_EQ(FirstImageLength(api), ImageLength(612 * dpi / 300, 792 * dpi / 300)) << "at dpi " << dpi;
    EXPECT_TRUE(testenv::OwnerAlive(testenv::PrivateTemp()));
    const std::string folder = testenv::Narrow(testenv::PrivateTemp(), CP_UTF8);
    testenv::WriteFileBytes(reports + L"\\report" + me, folder.data(), folder.size());
    // Each keeps its copy loaded until every copy has checked its own.
    EXPECT_TRUE(AwaitFiles(reports, L"report-", kCopies));
    api.Unload();
}

TEST(PrivateFolders, ProgramsStartedAtOnceEachLoadTheirOwnCopy) {
    if (!testenv::EnvValue(kReportsVar).empty()) GTEST_SKIP() << "a child runs only its own case";
    testenv::ScratchDir reports;
    // Started with the temporary folder this program was started with, each
    // takes a folder of its own there as a program started by itself does.
    SetEnvironmentVariableW(kReportsVar, reports.path().c_str());
    testenv::UseTemp(testenv::StartingTemp());
    std::vector<testenv::ChildProgram> children;
    for (int i = 0; i < kCopies; ++i) {
        SetEnvironmentVariableW(kIndexVar, std::to_wstring(i).c_str());
        children.push_back(testenv::StartThisProgram(L"PrivateFoldersChild.LoadsItsOwnCopy"));
    }
    testenv::UseTemp(testenv::PrivateTemp());
    SetEnvironmentVariableW(kReportsVar, nullptr);
    SetEnvironmentVariableW(kIndexVar, nullptr);
    for (testenv::ChildProgram& child : children) EXPECT_EQ(testenv::FinishChild(child, 120000), 0u);

    std::vector<std::wstring> folders;
    for (int i = 0; i < kCopies; ++i) {
        const std::string folder = ReadText(reports / (L"report-" + std::to_wstring(i) + L".txt"));
        EXPECT_FALSE(folder.empty()) << "copy " << i << " did not report";
        if (!folder.empty()) folders.push_back(testenv::Widen(folder, CP_UTF8));
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(testenv::Narrow(folders[i]));
        EXPECT_EQ(lstrcmpiW(Parent(folders[i]).c_str(), testenv::StartingTemp().c_str()), 0);
        EXPECT_EQ(Leaf(folders[i]).rfind(L"mvproc-", 0), 0u);
        EXPECT_NE(lstrcmpiW(folders[i].c_str(), testenv::PrivateTemp().c_str()), 0);
        for (size_t j = 0; j < i; ++j) EXPECT_NE(lstrcmpiW(folders[i].c_str(), folders[j].c_str()), 0);
        // What stays at exit says that its owner has ended: a mark nobody holds.
        if (testenv::FileExists(folders[i])) {
            EXPECT_TRUE(testenv::FileExists(folders[i] + L"\\" + testenv::kOwnerMark));
            EXPECT_FALSE(testenv::OwnerAlive(folders[i]));
        }
    }
}

// Run by tests/support/temp_cleanup_test.sh: loads its copy, says where its
// folder is (in the folder the script names) and holds it until the script
// says so; its folder and its copy must still be there then.
TEST(PrivateFoldersHold, UntilReleased) {
    const std::wstring hold = testenv::EnvValue(kHoldVar);
    if (hold.empty()) GTEST_SKIP() << "run by temp_cleanup_test";
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError();
    const std::string folder = testenv::Narrow(testenv::PrivateTemp(), CP_UTF8) + "\n";
    ASSERT_TRUE(testenv::WriteFileBytes(hold + L"\\folder.txt", folder.data(), folder.size()));
    ASSERT_TRUE(AwaitFiles(hold, L"release", 1)) << "not released";
    EXPECT_TRUE(testenv::FileExists(testenv::PrivateModuleCopy()));
    EXPECT_TRUE(testenv::FileExists(testenv::PrivateSettingsPath()));
    ExpectOwnCopyLoaded(api);
    EXPECT_NE(FirstImageLength(api), 0u);
    api.Unload();
}

}  // namespace
