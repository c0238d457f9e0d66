// Working copies among processes that share one temporary folder: a copy
// belongs to the one request that made it, copies in use by a live process
// are never taken, overwritten or deleted, names never run out, and a copy
// that nobody holds is left alone while it is fresh (a process may be about
// to open it), in both modes. That such copies go once they are past their
// grace period, a day, is leftover_copies_test's.
//
// The test program starts copies of itself that play one role each (a host
// listing a document, a process holding names, a host stopped at the password
// prompt), chosen by MORVANE_COPIES_ROLE.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "host/prompt_window.h"
#include "support/test_env.h"

namespace {

using testenv::TakeLocal;

constexpr int kRounds = 40;

std::wstring Env(const wchar_t* name) { return testenv::EnvValue(name); }

using testenv::UseTemp;

std::string Settings(const std::wstring& fast) {
    return "[UserSetting]\r\ndpi=20\r\nfast=" + testenv::Narrow(fast) + "\r\n";
}

// What a host gets for a document: its listing and its first page.
std::string Delivery(const PluginApi& api, const std::wstring& path) {
    HLOCAL listing = nullptr;
    int listRc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
    std::string got = "list " + std::to_string(listRc) + "\n";
    if (listRc == 0) got += TakeLocal(listing);
    HLOCAL image = nullptr;
    int imageRc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
    got += "\nimage " + std::to_string(imageRc) + "\n";
    if (imageRc == 0) got += TakeLocal(image);
    return got;
}

std::wstring CopyPath(const std::wstring& shared, int number) {
    wchar_t name[32];
    swprintf(name, 32, L"\\morvane\\temp%02d.pdf", number);
    return shared + name;
}

std::string ReadShared(const std::wstring& path) {
    std::string data;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "(cannot be opened)";
    char block[4096];
    DWORD got = 0;
    while (ReadFile(f, block, sizeof block, &got, nullptr) && got > 0) data.append(block, got);
    CloseHandle(f);
    return data;
}

bool WaitForFile(const std::wstring& path, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 10) {
        if (testenv::FileExists(path)) return true;
        Sleep(10);
    }
    return false;
}

// The roles, run in the children.
TEST(SharedCopiesChild, Role) {
    const std::wstring role = Env(L"MORVANE_COPIES_ROLE");
    if (role.empty()) GTEST_SKIP() << "run by the SharedCopies tests";
    const std::wstring shared = Env(L"MORVANE_COPIES_SHARED");
    UseTemp(shared);
    if (role == L"hold") {
        // Holds the first names the way a request holds its copy.
        int count = _wtoi(Env(L"MORVANE_COPIES_HOLD").c_str());
        CreateDirectoryW((shared + L"\\morvane").c_str(), nullptr);
        std::vector<HANDLE> held;
        for (int i = 0; i < count; ++i) {
            HANDLE h = CreateFileW(CopyPath(shared, i).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
            DWORD written = 0;
            WriteFile(h, "held", 4, &written, nullptr);
            held.push_back(h);
        }
        testenv::WriteFileBytes(shared + L"\\holding", "", 0);
        WaitForFile(shared + L"\\release", 120000);
        for (HANDLE h : held) CloseHandle(h);
        return;
    }
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(Env(L"MORVANE_COPIES_FAST"))));
    const std::wstring document = testenv::Fixture(Env(L"MORVANE_COPIES_DOC").c_str());
    if (role == L"prompt") {
        HLOCAL listing = nullptr;  // stays at the prompt until the parent ends the process
        api.GetArchiveInfoW(document.c_str(), 0, 0, &listing);
        return;
    }
    // role "list": every delivery as the parent got it alone.
    const std::string expected = ReadShared(shared + L"\\expected-" + Env(L"MORVANE_COPIES_DOC"));
    wchar_t ready[64];
    swprintf(ready, 64, L"\\ready-%lu", GetCurrentProcessId());
    testenv::WriteFileBytes(shared + ready, "", 0);
    WaitForFile(shared + L"\\go", 60000);
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round) wrong += Delivery(api, document) != expected;
    api.Unload();
    std::string report = std::to_string(wrong);
    wchar_t name[64];
    swprintf(name, 64, L"\\child-%lu.txt", GetCurrentProcessId());
    testenv::WriteFileBytes(shared + name, report.data(), report.size());
    EXPECT_EQ(wrong, 0);
}

using Child = testenv::ChildProgram;

Child Start(const std::wstring& shared, const std::wstring& role, const std::wstring& fast, const std::wstring& doc,
            int hold = 0) {
    SetEnvironmentVariableW(L"MORVANE_COPIES_ROLE", role.c_str());
    SetEnvironmentVariableW(L"MORVANE_COPIES_SHARED", shared.c_str());
    SetEnvironmentVariableW(L"MORVANE_COPIES_FAST", fast.c_str());
    SetEnvironmentVariableW(L"MORVANE_COPIES_DOC", doc.c_str());
    SetEnvironmentVariableW(L"MORVANE_COPIES_HOLD", std::to_wstring(hold).c_str());
    Child child = testenv::StartThisProgram(L"SharedCopiesChild.Role");
    SetEnvironmentVariableW(L"MORVANE_COPIES_ROLE", nullptr);
    return child;
}

DWORD Finish(Child& child) { return testenv::FinishChild(child); }

// Copies in the shared working folder, held ones included.
size_t CopiesIn(const std::wstring& shared) { return testenv::FilesIn(shared + L"\\morvane").size(); }

class SharedCopies : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override {
        if (!Env(L"MORVANE_COPIES_ROLE").empty()) GTEST_SKIP();
        testenv::DeleteTree(shared_);
        ASSERT_TRUE(CreateDirectoryW(shared_.c_str(), nullptr));
    }
    void TearDown() override { testenv::DeleteTree(shared_); }
    std::string Settings() const { return ::Settings(GetParam()); }
    const std::wstring shared_ = testenv::PrivateTemp() + L"\\shared";
};

// Two hosts listing different documents while 99 copies that nobody holds lie
// in the folder, just written (by processes that may be about to open them):
// each host always gets its own document, and those copies stay as they were.
TEST_P(SharedCopies, TwoHostsAmongLeftoversEachGetTheirOwnDocument) {
    const wchar_t* docs[] = {L"three_pages.pdf", L"a4_one_page.pdf"};
    {
        PluginApi api;
        ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings()));
        for (const wchar_t* doc : docs) {
            std::string alone = Delivery(api, testenv::Fixture(doc));
            ASSERT_EQ(alone.rfind("list 0", 0), 0u);
            ASSERT_TRUE(testenv::WriteFileBytes(shared_ + L"\\expected-" + doc, alone.data(), alone.size()));
        }
        api.Unload();
    }
    CreateDirectoryW((shared_ + L"\\morvane").c_str(), nullptr);
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(testenv::WriteFileBytes(CopyPath(shared_, i), "left behind", 11));

    Child children[] = {Start(shared_, L"list", GetParam(), docs[0]), Start(shared_, L"list", GetParam(), docs[1])};
    for (int waited = 0; waited < 60000 && testenv::FilesIn(shared_).size() < 2 + 2; waited += 10) Sleep(10);
    testenv::WriteFileBytes(shared_ + L"\\go", "", 0);
    for (Child& child : children) EXPECT_EQ(Finish(child), 0u);
    size_t reports = 0;
    for (const std::wstring& name : testenv::FilesIn(shared_)) {
        if (name.rfind(L"child-", 0) != 0) continue;
        ++reports;
        EXPECT_EQ(ReadShared(shared_ + L"\\" + name), "0") << "deliveries that were not the child's own document";
    }
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(CopiesIn(shared_), 99u) << "a fresh copy went, or one of the hosts' stayed";
    for (int i = 0; i < 99; ++i) EXPECT_EQ(ReadShared(CopyPath(shared_, i)), "left behind") << i;
}

// A live process holds names (96 in fast mode, leaving four of the first
// hundred to the documents kept; all 100 in the ordinary mode): every request
// still succeeds under another name, and the held copies are neither
// overwritten nor deleted.
TEST_P(SharedCopies, NamesHeldByALiveProcessAreNeitherTakenNorTouched) {
    const bool fast = GetParam()[0] == L'1';
    const int heldNames = fast ? 96 : 100;
    Child holder = Start(shared_, L"hold", GetParam(), L"", heldNames);
    ASSERT_TRUE(WaitForFile(shared_ + L"\\holding", 60000));
    {
        PluginApi api;
        ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings()));
        UseTemp(shared_);
        // More documents than there are free names below 100, each listed and one page taken.
        const wchar_t* docs[] = {L"three_pages.pdf", L"a4_one_page.pdf", L"pages_mixed.pdf",
                                 L"sizes.pdf",       L"one_page.pdf",    L"pages_corners.pdf"};
        for (int round = 0; round < 2; ++round)
            for (const wchar_t* doc : docs) {
                std::string got = Delivery(api, testenv::Fixture(doc));
                EXPECT_EQ(got.rfind("list 0", 0), 0u) << testenv::Narrow(doc) << " round " << round;
                EXPECT_NE(got.find("\nimage 0\n"), std::string::npos) << testenv::Narrow(doc) << " round " << round;
            }
        api.Unload();
        UseTemp(testenv::PrivateTemp());
    }
    for (int i = 0; i < heldNames; ++i) ASSERT_EQ(ReadShared(CopyPath(shared_, i)), "held") << i;
    EXPECT_EQ(CopiesIn(shared_), static_cast<size_t>(heldNames)) << "a copy of ours stayed";
    testenv::WriteFileBytes(shared_ + L"\\release", "", 0);
    EXPECT_EQ(Finish(holder), 0u);
}

// A host ended while the password prompt is up (its request in the middle of
// its work): the next request of another process leaves only the copy that
// the killed request made by path (the ordinary mode), while it is fresh; fast
// mode's copy went with the process.
TEST_P(SharedCopies, AKilledHostLeavesOnlyItsFreshCopyAfterTheNextRequest) {
    Child host = Start(shared_, L"prompt", GetParam(), L"protected_aes256.pdf");
    HWND prompt = nullptr;
    for (int waited = 0; waited < 60000 && !(prompt = FindPasswordPrompt(host.thread)); waited += 10) Sleep(10);
    ASSERT_NE(prompt, nullptr) << "the prompt never came";
    TerminateProcess(host.process, 1);
    Finish(host);

    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings()));
    UseTemp(shared_);
    std::vector<unsigned char> head = testenv::ReadFileBytes(testenv::Fixture(L"one_page.pdf"));
    head.resize(2048, 0);
    EXPECT_EQ(api.IsSupportedW(testenv::Fixture(L"one_page.pdf").c_str(), head.data()), 1);
    UseTemp(testenv::PrivateTemp());
    api.Unload();
    const bool fast = GetParam()[0] == L'1';
    EXPECT_EQ(CopiesIn(shared_), fast ? 0u : 1u);
    if (fast) {
        EXPECT_FALSE(testenv::FileExists(shared_ + L"\\morvane")) << "the empty working folder stayed";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, SharedCopies, ::testing::Values(L"0", L"1"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(info.param[0] == L'1' ? "Fast" : "Ordinary");
                         });

}  // namespace
