// Copies in the working folder that nobody holds: a host of an earlier
// release makes its copy with CopyFileW and opens it a moment later, leaving
// it unheld in between, and leaves it unheld again while its password prompt
// waits for the user; so such a copy is taken for a leftover only once it was
// written longer ago than the grace period, a day. Then it goes at the first
// request of any kind, also one answered from a kept document. The module's
// clock is moved on rather than the copies aged (support/module_clock.h).
//
// The test program starts copies of itself that play one role each (chosen by
// MORVANE_LEFTOVER_ROLE): "previous", a stand-in for a host of an earlier
// release that copies, pauses and opens, again and again; "prompt", a host of
// ours that is killed while the password prompt is up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "host/prompt_window.h"
#include "support/module_clock.h"
#include "support/test_env.h"

namespace {

using testenv::TakeLocal;

constexpr wchar_t kRoleVar[] = L"MORVANE_LEFTOVER_ROLE";
constexpr wchar_t kSharedVar[] = L"MORVANE_LEFTOVER_SHARED";
constexpr double kGraceSeconds = 24 * 60 * 60;

std::wstring Env(const wchar_t* name) { return testenv::EnvValue(name); }

using testenv::UseTemp;

std::string Settings(int fast) { return "[UserSetting]\r\ndpi=20\r\nfast=" + std::to_string(fast) + "\r\n"; }

// Each write with a last-write time of its own, in the past: with the
// module's clock moved on, a write within the same tick as the one before
// would otherwise look like the file the module read already.
void UseSettings(int fast) {
    static ULONGLONG writes = 0;
    std::string text = Settings(fast);
    const std::wstring path = testenv::PrivateSettingsPath();
    ASSERT_TRUE(testenv::WriteFileBytes(path, text.data(), text.size()));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t = {{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= 86400ull * 10000000 * 2;
    t.QuadPart += ++writes * 10000000;
    FILETIME stamp = {t.LowPart, t.HighPart};
    HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(f, nullptr, nullptr, &stamp));
    CloseHandle(f);
}

std::wstring CopyPath(const std::wstring& temp, int number) {
    wchar_t name[32];
    swprintf(name, 32, L"\\morvane\\temp%02d.pdf", number);
    return temp + name;
}

bool WaitForFile(const std::wstring& path, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (testenv::FileExists(path)) return true;
        Sleep(10);
    }
    return false;
}

// The earlier release's way: the first name under which nothing exists, a
// copy made with CopyFileW, a pause (its engine starting to open), then the
// open by path. Counts the copies that were gone, or not the document, when
// opened.
int CopyPauseAndOpen(const std::wstring& shared, const std::wstring& document, int rounds) {
    const std::vector<unsigned char> expected = testenv::ReadFileBytes(document);
    CreateDirectoryW((shared + L"\\morvane").c_str(), nullptr);
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        std::wstring copy;
        for (int number = 0; number < 100; ++number) {
            copy = CopyPath(shared, number);
            if (GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES) break;
        }
        if (!CopyFileW(document.c_str(), copy.c_str(), FALSE)) continue;  // the name was taken meanwhile
        Sleep(40);
        if (testenv::ReadFileBytes(copy) != expected) ++lost;
        DeleteFileW(copy.c_str());
    }
    return lost;
}

TEST(LeftoverCopiesChild, Role) {
    const std::wstring role = Env(kRoleVar);
    if (role.empty()) GTEST_SKIP() << "run by the LeftoverCopies tests";
    const std::wstring shared = Env(kSharedVar);
    UseTemp(shared);
    if (role == L"previous") {
        ASSERT_TRUE(WaitForFile(shared + L"\\go", 60000));
        std::string lost = std::to_string(CopyPauseAndOpen(shared, testenv::Fixture(L"three_pages.pdf"), 60));
        testenv::WriteFileBytes(shared + L"\\lost.txt", lost.data(), lost.size());
        return;
    }
    // "prompt": stays at the prompt until the parent ends the process.
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(0)));
    HLOCAL listing = nullptr;
    api.GetArchiveInfoW(testenv::Fixture(L"protected_aes256.pdf").c_str(), 0, 0, &listing);
}

using Child = testenv::ChildProgram;

Child Start(const std::wstring& shared, const wchar_t* role) {
    SetEnvironmentVariableW(kRoleVar, role);
    SetEnvironmentVariableW(kSharedVar, shared.c_str());
    Child child = testenv::StartThisProgram(L"LeftoverCopiesChild.Role");
    SetEnvironmentVariableW(kRoleVar, nullptr);
    return child;
}

DWORD Finish(Child& child) { return testenv::FinishChild(child); }

class LeftoverCopies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Env(kRoleVar).empty()) return;
        ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(0))) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    void SetUp() override {
        if (!Env(kRoleVar).empty()) GTEST_SKIP();
    }
    void TearDown() override {
        UseTemp(testenv::PrivateTemp());
        UseSettings(0);
        HLOCAL listing = nullptr;  // the ordinary mode closes what fast mode kept
        if (api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    }
    static PluginApi api;
};
PluginApi LeftoverCopies::api;

// Our requests, in both modes, beside a host of the earlier release sharing
// the temporary folder: that host opens every copy it made, and ours get
// every document.
TEST_F(LeftoverCopies, AnEarlierReleaseBesideOursOpensEveryCopyItMade) {
    const std::wstring document = testenv::Fixture(L"a4_one_page.pdf");
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast ? "fast" : "ordinary");
        testenv::ScratchDir shared;
        UseSettings(fast);
        Child previous = Start(shared.path(), L"previous");
        UseTemp(shared.path());
        testenv::WriteFileBytes(shared / L"go", "", 0);
        int requests = 0, failed = 0;
        while (WaitForSingleObject(previous.process, 0) == WAIT_TIMEOUT && requests < 5000) {
            HLOCAL listing = nullptr;
            int rc = api.GetArchiveInfoW(document.c_str(), 0, 0, &listing);
            if (rc == 0) LocalFree(listing);
            HLOCAL image = nullptr;
            int imageRc = api.GetFileW(document.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            if (imageRc == 0) LocalFree(image);
            failed += (rc != 0) + (imageRc != 0);
            requests += 2;
        }
        UseTemp(testenv::PrivateTemp());
        EXPECT_EQ(Finish(previous), 0u);
        EXPECT_EQ(testenv::ReadFileBytes(shared / L"lost.txt"), std::vector<unsigned char>{'0'})
            << "copies of the earlier release taken before it opened them";
        EXPECT_EQ(failed, 0) << "of " << requests << " requests";
        EXPECT_GT(requests, 20);
    }
}

// A copy as an earlier release leaves it while its password prompt waits,
// unheld, its times a minute and four seconds old: requests of every kind,
// in both modes, leave it whole, so the earlier release opens it once the
// user has typed the password.
TEST_F(LeftoverCopies, AnEarlierReleasesCopyAtItsPromptStaysPastAMinute) {
    testenv::ModuleClock clock(api.module);
    ASSERT_TRUE(clock.valid());
    const std::wstring document = testenv::Fixture(L"a4_one_page.pdf");
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast ? "fast" : "ordinary");
        testenv::ScratchDir temp;
        ASSERT_TRUE(CreateDirectoryW((temp / L"morvane").c_str(), nullptr));
        const std::wstring copy = CopyPath(temp.path(), 0);
        const std::wstring waiting = testenv::Fixture(L"protected_aes256.pdf");
        ASSERT_TRUE(CopyFileW(waiting.c_str(), copy.c_str(), TRUE));
        UseSettings(fast);
        UseTemp(temp.path());
        clock.SetAhead(64);
        HLOCAL listing = nullptr;
        EXPECT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
        if (listing) LocalFree(listing);
        HLOCAL image = nullptr;
        EXPECT_EQ(api.GetFileW(document.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        if (image) LocalFree(image);
        clock.SetAhead(0);
        UseTemp(testenv::PrivateTemp());
        EXPECT_TRUE(testenv::ReadFileBytes(copy) == testenv::ReadFileBytes(waiting)) << "the waiting copy went";
    }
}

// Each case has a temporary folder of its own, with a copy that nobody holds
// (one left by a host of ours killed at the prompt, the others as an earlier
// release leaves them when killed between copy and open). A request made
// while the copy is fresh leaves it; the same request made once it is older
// than the grace period takes it away.
TEST_F(LeftoverCopies, AKilledHostsCopyGoesAtTheFirstRequestOnceOlderThanTheGracePeriod) {
    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    enum Kind { kSupport, kList, kRecord, kPage };
    struct Case {
        const char* name;
        int fast;
        Kind kind;
        bool kept;  // the document kept and listed beforehand, in another temporary folder
    } cases[] = {
        {"support query", 0, kSupport, false},
        {"listing", 0, kList, false},
        {"record", 0, kRecord, false},
        {"page", 0, kPage, false},
        {"fast, support query", 1, kSupport, false},
        {"fast, listing from a kept document", 1, kList, true},
        {"fast, record from a kept document", 1, kRecord, true},
        {"fast, page from a kept document", 1, kPage, true},
    };
    constexpr size_t kCases = sizeof cases / sizeof cases[0];
    testenv::ScratchDir root;
    std::vector<std::wstring> temps;
    for (size_t i = 0; i < kCases; ++i) {
        temps.push_back(root / (L"temp" + std::to_wstring(i)));
        ASSERT_TRUE(CreateDirectoryW(temps.back().c_str(), nullptr));
    }
    // Case 1's copy: the ordinary mode's copy of a request killed at the prompt.
    Child host = Start(temps[1], L"prompt");
    HWND prompt = nullptr;
    for (int waited = 0; waited < 60000 && !(prompt = FindPasswordPrompt(host.thread)); waited += 10) Sleep(10);
    ASSERT_NE(prompt, nullptr) << "the prompt never came";
    TerminateProcess(host.process, 1);
    Finish(host);
    ASSERT_EQ(testenv::FilesIn(temps[1] + L"\\morvane").size(), 1u);
    const std::wstring killedCopy = temps[1] + L"\\morvane\\" + testenv::FilesIn(temps[1] + L"\\morvane")[0];
    std::vector<std::wstring> leftovers;
    for (size_t i = 0; i < kCases; ++i) {
        if (i == 1) {
            leftovers.push_back(killedCopy);
            continue;
        }
        CreateDirectoryW((temps[i] + L"\\morvane").c_str(), nullptr);
        leftovers.push_back(CopyPath(temps[i], 3));
        ASSERT_TRUE(CopyFileW(document.c_str(), leftovers.back().c_str(), FALSE));
    }

    std::vector<unsigned char> head = testenv::ReadFileBytes(document);
    head.resize(2048, 0);
    auto request = [&](const Case& c, const std::wstring& temp) {
        UseSettings(c.fast);
        if (c.kept) {  // kept and cached from elsewhere: the request below is answered from them
            UseTemp(testenv::PrivateTemp());
            HLOCAL listing = nullptr;
            EXPECT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
            if (listing) LocalFree(listing);
        }
        UseTemp(temp);
        int rc = -99;
        switch (c.kind) {
        case kSupport:
            rc = api.IsSupportedW(document.c_str(), head.data()) == 1 ? 0 : 1;
            break;
        case kList: {
            HLOCAL listing = nullptr;
            rc = api.GetArchiveInfoW(document.c_str(), 0, 0, &listing);
            if (rc == 0) TakeLocal(listing);
            break;
        }
        case kRecord: {
            HostEntryW record{};
            rc = api.GetFileInfoW(document.c_str(), 0, L"three_pages001.bmp", 0, &record);
            break;
        }
        case kPage: {
            HLOCAL image = nullptr;
            rc = api.GetFileW(document.c_str(), 1, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            if (rc == 0) TakeLocal(image);
            break;
        }
        }
        UseTemp(testenv::PrivateTemp());
        return rc;
    };

    for (size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + ", fresh");
        EXPECT_EQ(request(cases[i], temps[i]), 0);
        EXPECT_TRUE(testenv::FileExists(leftovers[i])) << "a fresh copy went";
    }
    // A minute and four seconds on: still within the grace period.
    testenv::ModuleClock clock(api.module);
    ASSERT_TRUE(clock.valid());
    clock.SetAhead(64);
    Sleep(2100);  // a sweep due again (GetTickCount64, which is not moved on)
    for (size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + ", a minute old");
        EXPECT_EQ(request(cases[i], temps[i]), 0);
        EXPECT_TRUE(testenv::FileExists(leftovers[i])) << "a copy went within its grace period";
    }
    clock.SetAhead(kGraceSeconds + 2);
    Sleep(2100);
    for (size_t i = 0; i < kCases; ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + ", past the grace period");
        ASSERT_TRUE(testenv::FileExists(leftovers[i]));
        EXPECT_EQ(request(cases[i], temps[i]), 0);
        EXPECT_FALSE(testenv::FileExists(leftovers[i])) << "the copy stayed";
    }
}

}  // namespace
