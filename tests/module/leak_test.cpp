// Every kind of call leaves the process as it found it: the busy blocks of
// every heap (local memory and the C runtime's among them), the open handles
// and the copies in the working folder are counted before and after a few
// calls of one kind, single-threaded, so that one block, one handle or one
// file lost per call shows. Fast mode also takes turns over more documents
// than it keeps, so that every call opens one and gives one up. (The
// mixed-call load test covers threads.)
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/process_memory.h"
#include "support/test_env.h"

namespace {

class Leaks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=20\r\n[SystemSetting]\r\npw=secret\r\n"))
            << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    static PluginApi api;
};
PluginApi Leaks::api;

struct CallKind {
    const char* name;
    std::function<int()> call;   // frees whatever the call handed back
    int rc;
};

// Frees the block a call handed back at *block (read after the call returned).
int FreeAfter(int rc, const HLOCAL* block) {
    if (rc == 0) LocalFree(*block);
    return rc;
}

TEST_F(Leaks, NoKindOfCallLeavesABlockBehind) {
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    const std::wstring locked = testenv::Fixture(L"protected_aes256.pdf");
    const std::wstring text = testenv::Fixture(L"not_a_pdf.txt");
    const std::wstring missing = testenv::Fixture(L"no_such_file.pdf");
    const std::string threeA = testenv::Narrow(three);
    testenv::ScratchDir out;
    const std::string outA = testenv::Narrow(out.path());
    std::vector<unsigned char> head = testenv::ReadFileBytes(three);
    head.resize(2048, 0);
    const PluginApi& p = api;

    auto list = [&](const std::wstring& path) {
        HLOCAL h = nullptr;
        return FreeAfter(p.GetArchiveInfoW(path.c_str(), 0, 0, &h), &h);
    };
    auto toMemory = [&](const std::wstring& path, LONG_PTR page) {
        HLOCAL h = nullptr;
        return FreeAfter(p.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&h), 0x100, nullptr, 0), &h);
    };
    auto toFolder = [&](int rc) {
        for (const std::wstring& name : testenv::FilesIn(out.path())) DeleteFileW((out / name).c_str());
        return rc;
    };
    // More documents than fast mode keeps (sixteen), listed in turn.
    std::vector<std::wstring> turns = {three, testenv::Fixture(L"one_page.pdf"), testenv::Fixture(L"a4_one_page.pdf"),
                                       testenv::Fixture(L"pages_mixed.pdf"), testenv::Fixture(L"sizes.pdf"),
                                       testenv::Fixture(L"pages_corners.pdf")};
    testenv::ScratchDir more;
    const std::vector<unsigned char> page = testenv::ReadFileBytes(testenv::Fixture(L"one_page.pdf"));
    for (int i = 0; i < 12; ++i) {
        turns.push_back(more / (L"turn" + std::to_wstring(i) + L".pdf"));
        ASSERT_TRUE(testenv::WriteFileBytes(turns.back(), page.data(), page.size()));
    }
    const std::vector<CallKind> kinds = {
        {"GetPluginInfoW", [&] { wchar_t b[64]; return p.GetPluginInfoW(2, b, 64) > 0 ? 0 : 1; }, 0},
        {"GetPluginInfo", [&] { char b[64]; return p.GetPluginInfo(3, b, 64) > 0 ? 0 : 1; }, 0},
        {"IsSupportedW, buffer", [&] { return p.IsSupportedW(three.c_str(), head.data()); }, 1},
        {"IsSupportedW, handle", [&] {
             HANDLE f = CreateFileW(three.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             int rc = p.IsSupportedW(three.c_str(), f);
             CloseHandle(f);
             return rc;
         }, 1},
        {"IsSupported", [&] { return p.IsSupported(threeA.c_str(), head.data()); }, 1},
        {"GetArchiveInfoW", [&] { return list(three); }, 0},
        {"GetArchiveInfoW, password", [&] { return list(locked); }, 0},
        {"GetArchiveInfoW, six documents in turn", [&] {
             int wrong = 0;
             for (const std::wstring& path : turns) wrong += list(path) != 0;
             return wrong;
         }, 0},
        {"GetFileW to memory, six documents in turn", [&] {
             int wrong = 0;
             for (const std::wstring& path : turns) wrong += toMemory(path, 0) != 0;
             return wrong;
         }, 0},
        {"GetArchiveInfoW, not a document", [&] { return list(text); }, 2},
        {"GetArchiveInfoW, no such file", [&] { return list(missing); }, 6},
        {"GetArchiveInfo", [&] {
             HLOCAL h = nullptr;
             return FreeAfter(p.GetArchiveInfo(threeA.c_str(), 0, 0, &h), &h);
         }, 0},
        {"GetFileInfoW", [&] { HostEntryW e{}; return p.GetFileInfoW(three.c_str(), 0, L"three_pages001.bmp", 0, &e); }, 0},
        {"GetFileInfoW, no such member", [&] { HostEntryW e{}; return p.GetFileInfoW(three.c_str(), 0, L"x.bmp", 0, &e); }, -1},
        {"GetFileInfo", [&] { HostEntryA e{}; return p.GetFileInfo(threeA.c_str(), 0, "three_pages002.bmp", 0, &e); }, 0},
        {"GetFileW to memory", [&] { return toMemory(three, 1); }, 0},
        {"GetFileW to memory, password", [&] { return toMemory(locked, 2); }, 0},
        {"GetFileW to memory, beyond the last page", [&] { return toMemory(three, 3); }, 2},
        {"GetFileW to a folder", [&] {
             return toFolder(p.GetFileW(three.c_str(), 0, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0));
         }, 0},
        {"GetFile to memory", [&] {
             HLOCAL h = nullptr;
             return FreeAfter(p.GetFile(threeA.c_str(), 1, reinterpret_cast<LPSTR>(&h), 0x100, nullptr, 0), &h);
         }, 0},
        {"GetFile to a folder", [&] {
             return toFolder(p.GetFile(threeA.c_str(), 2, const_cast<LPSTR>(outA.c_str()), 0, nullptr, 0));
         }, 0},
    };

    // In fast mode the warm-up calls also leave their document open: what it
    // holds stays, and further calls must add nothing to it.
    constexpr int kWarmUp = 2, kCounted = 4;
    for (const char* fast : {"0", "1"}) {
        const std::string settings =
            std::string("[UserSetting]\r\ndpi=20\r\nfast=") + fast + "\r\n[SystemSetting]\r\npw=secret\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
        for (const CallKind& kind : kinds) {
            // The listing a later extraction finds is cached by the warm-up calls.
            for (int i = 0; i < kWarmUp; ++i) ASSERT_EQ(kind.call(), kind.rc) << kind.name << ", fast=" << fast;
            const size_t handlesBefore = testenv::HandleCount();
            const size_t copiesBefore = testenv::WorkingFiles().size();
            const size_t before = testenv::BusyHeapBlocks();
            int wrong = 0;
            for (int i = 0; i < kCounted; ++i) wrong += kind.call() != kind.rc;
            const size_t after = testenv::BusyHeapBlocks();
            EXPECT_EQ(wrong, 0) << kind.name << ", fast=" << fast;
            EXPECT_GT(before, 0u) << "no heap blocks counted";
            EXPECT_EQ(after, before) << kind.name << ", fast=" << fast << ": " << kCounted << " calls";
            EXPECT_GT(handlesBefore, 0u) << "no handles counted";
            EXPECT_EQ(testenv::HandleCount(), handlesBefore) << kind.name << ", fast=" << fast << ": handles";
            EXPECT_EQ(testenv::WorkingFiles().size(), copiesBefore) << kind.name << ", fast=" << fast << ": copies";
            EXPECT_LE(copiesBefore, static_cast<size_t>(fast[0] == '1' ? 16 : 0)) << kind.name << ", fast=" << fast;
        }
    }
}

}  // namespace
