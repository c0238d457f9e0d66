// Eight host threads at once on three documents: every call gives exactly what
// it gives when nothing else runs, and no working copy is left.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

enum Op { kSupportHandle, kSupportBuffer, kSupportNarrow, kList, kListNarrow, kRecord, kToMemory, kToFolder, kOps };

struct Doc {
    std::wstring path;
    std::wstring stem;
    int pages;
};

struct Outcome {
    int rc = -99;
    std::string bytes;  // what the call handed back or wrote
    bool operator==(const Outcome& o) const { return rc == o.rc && bytes == o.bytes; }
};

class Threads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Small pages keep each rendering cheap; the protected document opens
        // with the remembered password.
        std::string ini = "[UserSetting]\r\ndpi=20\r\n[SystemSetting]\r\npw=secret\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.IsSupportedW && api.IsSupported && api.GetArchiveInfoW && api.GetArchiveInfo &&
                    api.GetFileInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }

    static Outcome Call(const Doc& doc, Op op, int page, const std::wstring& folder) {
        Outcome out;
        switch (op) {
        case kSupportHandle: {
            HANDLE f = CreateFileW(doc.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            out.rc = api.IsSupportedW(doc.path.c_str(), f);
            CloseHandle(f);
            break;
        }
        case kSupportBuffer: {
            std::vector<unsigned char> head = testenv::ReadFileBytes(doc.path);
            head.resize(2048, 0);
            out.rc = api.IsSupportedW(doc.path.c_str(), head.data());
            break;
        }
        case kSupportNarrow: {
            std::vector<unsigned char> head = testenv::ReadFileBytes(doc.path);
            head.resize(2048, 0);
            out.rc = api.IsSupported(testenv::Narrow(doc.path).c_str(), head.data());
            break;
        }
        case kList:
        case kListNarrow: {
            HLOCAL h = nullptr;
            out.rc = op == kList ? api.GetArchiveInfoW(doc.path.c_str(), 0, 0, &h)
                                 : api.GetArchiveInfo(testenv::Narrow(doc.path).c_str(), 0, 0, &h);
            if (h) {
                out.bytes.assign(static_cast<const char*>(h), LocalSize(h));
                LocalFree(h);
            }
            break;
        }
        case kRecord: {
            HostEntryW info{};
            std::wstring name = doc.stem + L"00" + std::to_wstring(page) + L".bmp";
            out.rc = api.GetFileInfoW(doc.path.c_str(), 0, name.c_str(), 0, &info);
            out.bytes.assign(reinterpret_cast<const char*>(&info), sizeof info);
            break;
        }
        case kToMemory: {
            HLOCAL image = nullptr;
            out.rc = api.GetFileW(doc.path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            if (image) {
                out.bytes.assign(static_cast<const char*>(image), LocalSize(image));
                LocalFree(image);
            }
            break;
        }
        case kToFolder: {
            out.rc = api.GetFileW(doc.path.c_str(), page, const_cast<LPWSTR>(folder.c_str()), 0, nullptr, 0);
            std::wstring written = folder + L"\\" + doc.stem + L"00" + std::to_wstring(page) + L".bmp";
            std::vector<unsigned char> bytes = testenv::ReadFileBytes(written);
            out.bytes.assign(bytes.begin(), bytes.end());
            DeleteFileW(written.c_str());
            break;
        }
        default:
            break;
        }
        return out;
    }
    static PluginApi api;
};
PluginApi Threads::api;

TEST_F(Threads, EightThreadsGiveTheSingleThreadedResults) {
    const std::vector<Doc> docs = {
        {testenv::Fixture(L"three_pages.pdf"), L"three_pages", 3},
        {testenv::Fixture(L"sizes.pdf"), L"sizes", 3},
        {testenv::Fixture(L"protected_aes256.pdf"), L"protected_aes256", 3},
    };
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 200;

    std::vector<testenv::ScratchDir> folders(kThreads);
    Outcome expected[3][kOps][3];
    for (size_t d = 0; d < docs.size(); ++d)
        for (int op = 0; op < kOps; ++op)
            for (int page = 0; page < docs[d].pages; ++page) {
                expected[d][op][page] = Call(docs[d], static_cast<Op>(op), page, folders[0].path());
                ASSERT_EQ(expected[d][op][page].rc, op <= kSupportNarrow ? 1 : 0) << d << " " << op << " " << page;
            }

    std::atomic<int> mismatches{0};
    auto worker = [&](int thread) {
        for (int i = 0; i < kCallsPerThread; ++i) {
            // Each thread walks the documents, operations and pages in its own order.
            int n = thread * 7919 + i * 31 + i / 5;
            const Doc& doc = docs[(n + thread) % docs.size()];
            Op op = static_cast<Op>((n / 3 + i) % kOps);
            int page = (n / 11) % doc.pages;
            Outcome got = Call(doc, op, page, folders[thread].path());
            const Outcome& want = expected[&doc - docs.data()][op][page];
            if (!(got == want) && mismatches.fetch_add(1) < 10)
                ADD_FAILURE() << "thread " << thread << " call " << i << " op " << op << " page " << page << " rc "
                              << got.rc << " (alone: " << want.rc << ")";
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);

    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((testenv::PrivateTemp() + L"\\morvane\\*.pdf").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "working copy left behind";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

}  // namespace
