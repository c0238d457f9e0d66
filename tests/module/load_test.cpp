// Many mixed calls from several threads: every result as a single-threaded run
// gives it, and handles and private memory flat once warmed up.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

enum Op { kSupportHandle, kSupportBuffer, kList, kInfoByName, kInfoByPosition, kImageToMemory, kImageToFolder, kOps };

struct Doc {
    std::wstring path;
    std::wstring firstMember;
    int pages;
};

// What one call gave: its result and a digest of what it handed back.
struct Outcome {
    int rc = 0;
    uint64_t digest = 0;
    bool operator==(const Outcome& o) const { return rc == o.rc && digest == o.digest; }
};

uint64_t Fnv(const void* data, size_t size, uint64_t h = 1469598103934665603ull) {
    auto p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

class Load : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Small pages keep each rendering cheap; the protected fixture opens with the remembered password.
        std::string ini = "[UserSetting]\r\ndpi=30\r\n[SystemSetting]\r\npw=secret\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    static PluginApi api;

    Outcome Call(const Doc& doc, Op op, int page, const std::wstring& folder) {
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
        case kList: {
            HLOCAL listing = nullptr;
            out.rc = api.GetArchiveInfoW(doc.path.c_str(), 0, 0, &listing);
            if (listing) {
                out.digest = Fnv(listing, LocalSize(listing));
                LocalFree(listing);
            }
            break;
        }
        case kInfoByName:
        case kInfoByPosition: {
            HostEntryW info{};
            info.position = page;
            out.rc = api.GetFileInfoW(doc.path.c_str(), 0, op == kInfoByName ? doc.firstMember.c_str() : L"", 0, &info);
            out.digest = Fnv(&info, sizeof info);
            break;
        }
        case kImageToMemory: {
            HLOCAL image = nullptr;
            out.rc = api.GetFileW(doc.path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            if (image) {
                out.digest = Fnv(image, LocalSize(image));
                LocalFree(image);
            }
            break;
        }
        case kImageToFolder: {
            out.rc = api.GetFileW(doc.path.c_str(), page, const_cast<LPWSTR>(folder.c_str()), 0, nullptr, 0);
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW((folder + L"\\*.bmp").c_str(), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                std::wstring written = folder + L"\\" + fd.cFileName;
                std::vector<unsigned char> bytes = testenv::ReadFileBytes(written);
                out.digest = Fnv(fd.cFileName, wcslen(fd.cFileName) * 2, Fnv(bytes.data(), bytes.size()));
                FindClose(h);
                DeleteFileW(written.c_str());
            }
            break;
        }
        default:
            break;
        }
        return out;
    }
};
PluginApi Load::api;

size_t HandleCount() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS_EX pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
    return pmc.PrivateUsage;
}

TEST_F(Load, TenThousandMixedCallsFromFourThreads) {
    ASSERT_TRUE(api.IsSupportedW && api.GetArchiveInfoW && api.GetFileInfoW && api.GetFileW);
    const std::vector<Doc> docs = {
        {testenv::Fixture(L"three_pages.pdf"), L"three_pages000.bmp", 3},
        {testenv::Fixture(L"a4_one_page.pdf"), L"a4_one_page000.bmp", 1},
        {testenv::Fixture(L"protected_aes256.pdf"), L"protected_aes256000.bmp", 3},
    };
    constexpr int kThreads = 4;
    constexpr int kCalls = 10000;
    constexpr int kWarmUp = 1000;
    auto plan = [&](int i, const Doc*& doc, Op& op, int& page) {
        doc = &docs[i % docs.size()];
        op = static_cast<Op>((i / 3 + i) % kOps);
        page = (i / 7) % doc->pages;
    };

    // What each distinct call gives when nothing else runs.
    std::vector<testenv::ScratchDir> folders(kThreads);
    Outcome expected[3][kOps][3];
    for (size_t d = 0; d < docs.size(); ++d)
        for (int op = 0; op < kOps; ++op)
            for (int page = 0; page < docs[d].pages; ++page)
                expected[d][op][page] = Call(docs[d], static_cast<Op>(op), page, folders[0].path());
    ASSERT_EQ(expected[0][kList][0].rc, 0);
    ASSERT_EQ(expected[2][kImageToMemory][1].rc, 0);

    std::atomic<int> next{0}, mismatches{0};
    auto worker = [&](int thread, int until) {
        for (int i; (i = next.fetch_add(1)) < until;) {
            const Doc* doc;
            Op op;
            int page;
            plan(i, doc, op, page);
            Outcome got = Call(*doc, op, page, folders[thread].path());
            if (!(got == expected[doc - docs.data()][op][page])) {
                if (mismatches.fetch_add(1) < 10)
                    ADD_FAILURE() << "call " << i << " op " << op << " page " << page << " rc " << got.rc;
            }
        }
    };
    auto run = [&](int until) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t, until);
        for (auto& t : threads) t.join();
    };

    run(kWarmUp);
    const size_t handlesBefore = HandleCount(), bytesBefore = PrivateBytes();
    run(kCalls);
    const size_t handlesAfter = HandleCount(), bytesAfter = PrivateBytes();

    EXPECT_EQ(mismatches.load(), 0);
    printf("handles %zu -> %zu, private bytes %zu -> %zu (after %d warm-up calls, %d calls in all)\n",
           handlesBefore, handlesAfter, bytesBefore, bytesAfter, kWarmUp, kCalls);
    RecordProperty("handles_before", static_cast<int>(handlesBefore));
    RecordProperty("handles_after", static_cast<int>(handlesAfter));
    EXPECT_LE(handlesAfter, handlesBefore + 4);
    EXPECT_LE(bytesAfter, bytesBefore + 8 * 1024 * 1024);

    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((testenv::PrivateTemp() + L"\\morvane\\*.pdf").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "working copy left behind";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

}  // namespace
