// Several host processes share one temporary folder, and so one working folder
// that each of them removes when it is empty: every call in every process gives
// what it gives when the process is alone, and no copy is left.
//
// The test program starts copies of itself that run only the child test below.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/mixed_calls.h"
#include "support/test_env.h"

namespace {

using testenv::MixedCall;
using testenv::MixedDoc;
using testenv::MixedOp;
using testenv::MixedOutcome;

constexpr wchar_t kSharedVar[] = L"MORVANE_SHARED_TEMP";  // set for the children only
constexpr int kProcesses = 3;
constexpr int kRounds = 20;
constexpr int kPages = 3;
const MixedOp kOps[] = {testenv::kSupportHandle, testenv::kSupportBuffer, testenv::kList, testenv::kToMemory, testenv::kToFolder};
const char kSettings[] = "[UserSetting]\r\ndpi=20\r\n";  // small pages keep each rendering cheap

MixedDoc Doc() { return {testenv::Fixture(L"three_pages.pdf"), L"three_pages", kPages}; }

// One line per operation and page: "op page rc size hash".
std::string Summary(MixedOp op, int page, const MixedOutcome& out) {
    unsigned long long hash = 1469598103934665603ull;
    for (unsigned char byte : out.bytes) hash = (hash ^ byte) * 1099511628211ull;
    char line[96];
    snprintf(line, sizeof line, "%d %d %d %zu %llx\n", static_cast<int>(op), page, out.rc, out.bytes.size(), hash);
    return line;
}

std::string ReadText(const std::wstring& path) {
    std::vector<unsigned char> bytes = testenv::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

using testenv::UseTemp;

std::wstring SharedFolderOfChild() {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(kSharedVar, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

size_t FilesStartingWith(const std::wstring& dir, const std::wstring& prefix) {
    size_t n = 0;
    for (const std::wstring& name : testenv::FilesIn(dir))
        if (name.rfind(prefix, 0) == 0) ++n;
    return n;
}

// Process start is slow under Wine: each child says it is ready and waits for
// the others, so that their rounds overlap.
void StartTogether(const std::wstring& shared) {
    wchar_t name[64];
    swprintf(name, 64, L"\\ready-%lu", GetCurrentProcessId());
    testenv::WriteFileBytes(shared + name, "", 0);
    for (int waited = 0; FilesStartingWith(shared, L"ready-") < kProcesses && waited < 20000; waited += 5) Sleep(5);
}

// Run in each child: kRounds rounds of the operations on every page, each
// result compared with the one the parent got alone (expected.txt).
TEST(SharedTempChild, Rounds) {
    const std::wstring shared = SharedFolderOfChild();
    if (shared.empty()) GTEST_SKIP() << "run by SharedTemp.ThreeProcessesGiveTheSingleProcessResults";
    const std::string expected = "\n" + ReadText(shared + L"\\expected.txt");
    ASSERT_GT(expected.size(), 1u);
    UseTemp(shared);
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, kSettings));
    const std::wstring dest = testenv::PrivateTemp() + L"\\dest";
    CreateDirectoryW(dest.c_str(), nullptr);
    StartTogether(shared);

    int mismatches = 0;
    for (int round = 0; round < kRounds; ++round)
        for (MixedOp op : kOps) {
            int page = (round + op) % kPages;
            std::string got = Summary(op, page, MixedCall(api, Doc(), op, page, dest));
            if (expected.find("\n" + got) == std::string::npos && ++mismatches <= 5)
                ADD_FAILURE() << "round " << round << ": " << got;
        }
    api.Unload();
    char report[16];
    snprintf(report, sizeof report, "%d", mismatches);
    wchar_t name[64];
    swprintf(name, 64, L"\\child-%lu.txt", GetCurrentProcessId());
    testenv::WriteFileBytes(shared + name, report, strlen(report));
    EXPECT_EQ(mismatches, 0);
}

TEST(SharedTemp, ThreeProcessesGiveTheSingleProcessResults) {
    if (!SharedFolderOfChild().empty()) GTEST_SKIP() << "a child runs only its rounds";
    const std::wstring shared = testenv::PrivateTemp() + L"\\shared";
    ASSERT_TRUE(CreateDirectoryW(shared.c_str(), nullptr));

    // Alone first.
    {
        PluginApi api;
        ASSERT_TRUE(testenv::LoadPrivateModule(api, kSettings));
        testenv::ScratchDir dest;
        std::string expected;
        for (MixedOp op : kOps)
            for (int page = 0; page < kPages; ++page) {
                MixedOutcome out = MixedCall(api, Doc(), op, page, dest.path());
                ASSERT_EQ(out.rc, op <= testenv::kSupportBuffer ? 1 : 0) << op << " " << page;
                expected += Summary(op, page, out);
            }
        api.Unload();
        ASSERT_TRUE(testenv::WriteFileBytes(shared + L"\\expected.txt", expected.data(), expected.size()));
    }

    SetEnvironmentVariableW(kSharedVar, shared.c_str());
    std::vector<HANDLE> children;
    for (int i = 0; i < kProcesses; ++i) {
        testenv::ChildProgram child = testenv::StartThisProgram(L"SharedTempChild.Rounds");
        if (child.process) children.push_back(child.process);
    }
    SetEnvironmentVariableW(kSharedVar, nullptr);

    constexpr DWORD kWaitMs = 120000;  // far beyond a normal run; a stuck child is ended
    DWORD waited = WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, kWaitMs);
    EXPECT_NE(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "children did not finish";
    for (HANDLE child : children) {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(child, &code);
        if (code == STILL_ACTIVE) TerminateProcess(child, 99);
        EXPECT_EQ(code, 0u) << "a child saw other results than the process alone";
        CloseHandle(child);
    }

    std::vector<std::wstring> reports;
    for (const std::wstring& name : testenv::FilesIn(shared))
        if (name.rfind(L"child-", 0) == 0) reports.push_back(name);
    EXPECT_EQ(FilesStartingWith(shared, L"ready-"), static_cast<size_t>(kProcesses));
    EXPECT_EQ(reports.size(), static_cast<size_t>(kProcesses)) << "not every child ran its rounds";
    for (const std::wstring& name : reports)
        EXPECT_EQ(ReadText(shared + L"\\" + name), "0") << testenv::Narrow(name) << " (calls that differed)";
    EXPECT_EQ(testenv::FilesIn(shared + L"\\morvane"), std::vector<std::wstring>{}) << "working copy left behind";
}

}  // namespace
