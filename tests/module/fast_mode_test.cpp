// The fast setting: documents kept open between requests. Everything a host
// receives is byte for byte what the ordinary mode gives; a changed source is
// seen at once; kept copies go with eviction, unload and the process itself;
// the ordinary mode keeps nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/mixed_calls.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

using testenv::Fixture;

std::string Settings(int fast, unsigned dpi) {
    return "[UserSetting]\r\ndpi=" + std::to_string(dpi) + "\r\nfast=" + std::to_string(fast) +
           "\r\n[SystemSetting]\r\npw=secret\r\n";
}

void UseSettings(int fast, unsigned dpi = 300) {
    std::string text = Settings(fast, dpi);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
}

std::string TakeLocal(HLOCAL block) {
    std::string bytes(static_cast<const char*>(block), LocalSize(block));
    LocalFree(block);
    return bytes;
}

// All that a host gets from one document: the listing, each member's record
// by name, and each member's image.
struct Delivery {
    int listRc = -99;
    std::string listing;
    std::vector<int> rcs;
    std::vector<std::string> parts;
    bool operator==(const Delivery& o) const {
        return listRc == o.listRc && listing == o.listing && rcs == o.rcs && parts == o.parts;
    }
};

Delivery Deliver(const PluginApi& api, const std::wstring& path, bool images) {
    Delivery d;
    HLOCAL listing = nullptr;
    d.listRc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
    if (d.listRc != 0) return d;
    d.listing = TakeLocal(listing);
    size_t count = 0;
    while ((count + 1) * sizeof(HostEntryW) <= d.listing.size() && d.listing[count * sizeof(HostEntryW)] != 0) ++count;
    // A damaged page tree can claim a million pages: the first few stand for all.
    for (size_t i = 0; i < count && i < 8; ++i) {
        HostEntryW record = {};
        memcpy(&record, d.listing.data() + i * sizeof(HostEntryW), sizeof record);
        HostEntryW found = {};
        d.rcs.push_back(api.GetFileInfoW(path.c_str(), 0, record.filename, 0, &found));
        d.parts.emplace_back(reinterpret_cast<const char*>(&found), sizeof found);
        if (!images) continue;
        // The listing is rebuilt by the record request; extraction finds it cached.
        HLOCAL image = nullptr;
        int rc = api.GetFileW(path.c_str(), static_cast<LONG_PTR>(i), reinterpret_cast<LPWSTR>(&image), 0x100,
                              nullptr, 0);
        d.rcs.push_back(rc);
        d.parts.push_back(rc == 0 ? TakeLocal(image) : std::string());
    }
    HLOCAL image = nullptr;  // one past the last page: no image
    d.rcs.push_back(api.GetFileW(path.c_str(), static_cast<LONG_PTR>(count), reinterpret_cast<LPWSTR>(&image), 0x100,
                                 nullptr, 0));
    return d;
}


class FastMode : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(1, 300))) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        UseSettings(0);
        HLOCAL listing = nullptr;  // the next request in the ordinary mode closes what was kept
        if (api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
        EXPECT_TRUE(testenv::WorkingFiles().empty());
    }
    static PluginApi api;
};
PluginApi FastMode::api;

TEST_F(FastMode, DeliversWhatTheOrdinaryModeDelivers) {
    struct Case {
        const wchar_t* fixture;
        unsigned dpi;
    };
    // Pages of odd widths (fill bytes at the row ends), rotated, unloadable,
    // mixed sizes, a protected document, and dpi values that scale them.
    const Case cases[] = {
        {L"three_pages.pdf", 300},      {L"a4_one_page.pdf", 300},    {L"a4_one_page.pdf", 150},
        {L"pages_mixed.pdf", 300},      {L"pages_corners.pdf", 300},  {L"pages_unloadable.pdf", 300},
        {L"pages_width110.pdf", 150},   {L"pages_square300.pdf", 1},  {L"sizes.pdf", 72},
        {L"protected_aes256.pdf", 300}, {L"protected_rc4.pdf", 100},  {L"blank_letter.pdf", 0},
        {L"no_pages.pdf", 300},         {L"not_a_pdf.txt", 300},      {L"short.pdf", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.fixture) + " dpi " + std::to_string(c.dpi));
        UseSettings(0, c.dpi);
        Delivery ordinary = Deliver(api, Fixture(c.fixture), true);
        UseSettings(1, c.dpi);
        Delivery fast = Deliver(api, Fixture(c.fixture), true);
        Delivery again = Deliver(api, Fixture(c.fixture), true);  // now from the kept document
        EXPECT_TRUE(fast == ordinary);
        EXPECT_TRUE(again == ordinary);
    }
}

TEST_F(FastMode, DamagedDocumentsGiveTheSameListings) {
    std::wstring dir = Fixture(L"malformed");
    std::vector<std::wstring> names = testenv::FilesIn(dir);
    ASSERT_GT(names.size(), 100u);
    int differing = 0;
    for (const std::wstring& name : names) {
        UseSettings(0, 30);
        Delivery ordinary = Deliver(api, dir + L"\\" + name, false);
        UseSettings(1, 30);
        Delivery fast = Deliver(api, dir + L"\\" + name, false);
        if (!(fast == ordinary) && ++differing <= 10) ADD_FAILURE() << testenv::Narrow(name);
    }
    EXPECT_EQ(differing, 0);
}

// Documents from elsewhere (MORVANE_PDF_CORPUS names a folder of them, as a
// Windows path): the listings and records of each, and its first page at a
// small scale, as the ordinary mode gives them.
TEST_F(FastMode, ACorpusOfRealDocumentsGivesTheSameDeliveries) {
    wchar_t dir[MAX_PATH];
    if (!GetEnvironmentVariableW(L"MORVANE_PDF_CORPUS", dir, MAX_PATH)) GTEST_SKIP() << "MORVANE_PDF_CORPUS not set";
    std::vector<std::wstring> names = testenv::FilesIn(dir);
    int compared = 0, differing = 0;
    for (const std::wstring& name : names) {
        const std::wstring path = std::wstring(dir) + L"\\" + name;
        UseSettings(0, 20);
        Delivery ordinary = Deliver(api, path, false);
        HLOCAL image = nullptr;
        int ordinaryRc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        std::string ordinaryImage = ordinaryRc == 0 ? TakeLocal(image) : std::string();
        UseSettings(1, 20);
        Delivery fast = Deliver(api, path, false);
        int fastRc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        std::string fastImage = fastRc == 0 ? TakeLocal(image) : std::string();
        ++compared;
        if (!(fast == ordinary) || fastRc != ordinaryRc || fastImage != ordinaryImage) {
            if (++differing <= 10) ADD_FAILURE() << testenv::Narrow(name);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    printf("%d documents compared\n", compared);
}

// Changes that leave the size and the last-write time as they were (a copy
// that keeps times, an unpacked archive, a file system with coarse times):
// the file's identity tells, and fast mode delivers the new content.
TEST_F(FastMode, AChangeThatKeepsSizeAndTimeIsSeenAtTheNextRequest) {
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    std::string turned(three.begin(), three.end());  // the pages in landscape: same length
    for (size_t at = 0; (at = turned.find("[0 0 612 792]", at)) != std::string::npos;) turned.replace(at, 13, "[0 0 792 612]");
    ASSERT_NE(turned, std::string(three.begin(), three.end()));
    struct Row {
        const char* change;
        bool inPlace;  // else another file moved over it
    };
    for (const Row& row : {Row{"rewritten in place", true}, Row{"replaced by another file", false}}) {
        SCOPED_TRACE(row.change);
        testenv::ScratchDir dir;
        const std::wstring path = dir / L"book.pdf";
        ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
        WIN32_FILE_ATTRIBUTE_DATA before;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
        UseSettings(1, 30);
        const Delivery old = Deliver(api, path, true);
        ASSERT_EQ(old.listRc, 0);

        const std::wstring written = row.inPlace ? path : dir / L"new.pdf";
        HANDLE f = CreateFileW(written.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, row.inPlace ? OPEN_EXISTING : CREATE_NEW, 0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(f, turned.data(), static_cast<DWORD>(turned.size()), &done, nullptr));
        ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &before.ftLastWriteTime));
        CloseHandle(f);
        if (!row.inPlace) {
            ASSERT_TRUE(MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        WIN32_FILE_ATTRIBUTE_DATA after;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
        ASSERT_EQ(after.nFileSizeLow, before.nFileSizeLow);
        ASSERT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);

        const Delivery fast = Deliver(api, path, true);
        UseSettings(0, 30);
        const Delivery ordinary = Deliver(api, path, true);
        EXPECT_FALSE(ordinary == old) << "the change must show in the ordinary mode";
        EXPECT_TRUE(fast == ordinary);
    }
}

TEST_F(FastMode, AReplacedSourceIsSeenAtTheNextRequest) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"book.pdf";
    auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    auto one = testenv::ReadFileBytes(Fixture(L"one_page.pdf"));
    UseSettings(1, 30);

    ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
    EXPECT_EQ(Deliver(api, path, false).rcs.size(), 4u);  // three records, and no fourth page

    // Other content under the same name: another size.
    ASSERT_TRUE(testenv::WriteFileBytes(path, one.data(), one.size()));
    Delivery replaced = Deliver(api, path, true);
    ASSERT_EQ(replaced.listRc, 0);
    EXPECT_EQ(replaced.rcs.size(), 3u);  // one record, one image, no second page

    // The same bytes written again later: only the last-write time tells.
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    ULARGE_INTEGER t = {{later.dwLowDateTime, later.dwHighDateTime}};
    t.QuadPart += 3600ull * 10000000ull;
    later = {t.LowPart, t.HighPart};
    HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &later));
    CloseHandle(f);
    Delivery retimed = Deliver(api, path, false);
    ASSERT_EQ(retimed.listRc, 0);
    HostEntryW first;
    memcpy(&first, retimed.listing.data(), sizeof first);
    UseSettings(0, 30);
    Delivery ordinary = Deliver(api, path, false);
    EXPECT_TRUE(retimed == ordinary);
    EXPECT_EQ(first.timestamp, static_cast<int64_t>((t.QuadPart - 116444736000000000ull) / 10000000ull));
}

TEST_F(FastMode, KeepsFourDocumentsAndUnloadLeavesNoCopy) {
    testenv::ScratchDir dir;
    auto bytes = testenv::ReadFileBytes(Fixture(L"one_page.pdf"));
    UseSettings(1, 30);
    for (int i = 0; i < 6; ++i) {
        std::wstring path = dir / (L"doc" + std::to_wstring(i) + L".pdf");
        ASSERT_TRUE(testenv::WriteFileBytes(path, bytes.data(), bytes.size()));
        EXPECT_EQ(api.IsSupportedW(path.c_str(), const_cast<char*>("%PDF-1.4 and more bytes to fill 2k")), 1);
        EXPECT_EQ(testenv::WorkingFiles().size(), static_cast<size_t>(i < 4 ? i + 1 : 4)) << i;
    }
    api.Unload();
    EXPECT_TRUE(testenv::WorkingFiles().empty());
    EXPECT_FALSE(testenv::FileExists(testenv::PrivateTemp() + L"\\morvane"));
    ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str()));
}

TEST_F(FastMode, OrdinaryModeLeavesNoCopyAfterAnyCall) {
    const std::wstring path = Fixture(L"three_pages.pdf");
    testenv::ScratchDir out;
    UseSettings(1, 30);
    ASSERT_EQ(Deliver(api, path, false).listRc, 0);
    EXPECT_EQ(testenv::WorkingFiles().size(), 1u);
    UseSettings(0, 30);
    for (int op = 0; op < testenv::kMixedOps; ++op) {
        testenv::MixedOutcome got =
            testenv::MixedCall(api, {path, L"three_pages", 3}, static_cast<testenv::MixedOp>(op), 1, out.path());
        EXPECT_EQ(got.rc, op <= testenv::kSupportNarrow ? 1 : 0) << op;
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << op;
    }
}

TEST_F(FastMode, ADocumentOpenedWithATypedPasswordIsNotAskedForAgainWhileKept) {
    const std::wstring locked = Fixture(L"protected_aes256.pdf");
    auto forget = [] {
        std::string text = "[UserSetting]\r\ndpi=30\r\nfast=1\r\n[SystemSetting]\r\npw=wrong\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
    };
    forget();
    {
        testenv::PromptWatcher watcher(GetCurrentThreadId(), [](HWND) { return testenv::PromptReply{true, "secret"}; });
        HLOCAL listing = nullptr;
        ASSERT_EQ(api.GetArchiveInfoW(locked.c_str(), 0, 0, &listing), 0);
        LocalFree(listing);
        EXPECT_EQ(watcher.prompts(), 1);
    }
    // The typed password was remembered; take it back, so that only the kept
    // document can spare the prompt.
    forget();
    testenv::PromptWatcher watcher(GetCurrentThreadId());  // cancels any prompt
    for (LONG_PTR page = 0; page < 3; ++page) {
        HLOCAL image = nullptr;
        EXPECT_EQ(api.GetFileW(locked.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0) << page;
        if (image) LocalFree(image);
    }
    HLOCAL listing = nullptr;
    EXPECT_EQ(api.GetArchiveInfoW(locked.c_str(), 0, 0, &listing), 0);
    if (listing) LocalFree(listing);
    EXPECT_EQ(watcher.prompts(), 0);
}

// A host that dies with a document kept: the system deletes the copy.
constexpr wchar_t kChildTemp[] = L"MORVANE_FAST_CHILD_TEMP";
constexpr int kChildDied = 77;

TEST(FastModeChild, ListsAndDiesWithoutUnloading) {
    wchar_t temp[MAX_PATH];
    if (!GetEnvironmentVariableW(kChildTemp, temp, MAX_PATH)) GTEST_SKIP() << "run by KeptCopyGoesWithACrashedHost";
    SetEnvironmentVariableW(L"TMP", temp);
    SetEnvironmentVariableW(L"TEMP", temp);
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(1, 30)));
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(Fixture(L"three_pages.pdf").c_str(), 0, 0, &listing), 0);
    ASSERT_EQ(testenv::FilesIn(std::wstring(temp) + L"\\morvane").size(), 1u);
    TerminateProcess(GetCurrentProcess(), kChildDied);
}

TEST_F(FastMode, KeptCopyGoesWithACrashedHost) {
    testenv::ScratchDir shared;
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=FastModeChild.*";
    SetEnvironmentVariableW(kChildTemp, shared.path().c_str());
    DWORD code = 0;
    bool ran = testenv::RunProgram(command, L"", nullptr, nullptr, nullptr, &code);
    SetEnvironmentVariableW(kChildTemp, nullptr);
    ASSERT_TRUE(ran) << GetLastError();
    ASSERT_EQ(code, static_cast<DWORD>(kChildDied));
    // The system closes the dead process's handles a moment after it is gone.
    std::vector<std::wstring> left;
    for (int i = 0; i < 100; ++i) {
        left = testenv::FilesIn(shared / L"morvane");
        if (left.empty()) break;
        Sleep(50);
    }
    EXPECT_TRUE(left.empty()) << testenv::Narrow(left.empty() ? L"" : left[0]);
}

TEST_F(FastMode, ThreadsGiveTheSingleThreadedResults) {
    const std::vector<testenv::MixedDoc> docs = {
        {Fixture(L"three_pages.pdf"), L"three_pages", 3},
        {Fixture(L"sizes.pdf"), L"sizes", 3},
        {Fixture(L"protected_aes256.pdf"), L"protected_aes256", 3},
        {Fixture(L"pages_mixed.pdf"), L"pages_mixed", 3},
        {Fixture(L"a4_one_page.pdf"), L"a4_one_page", 1},
    };
    constexpr int kThreads = 6;
    constexpr int kCallsPerThread = 120;
    UseSettings(1, 20);
    std::vector<testenv::ScratchDir> folders(kThreads);
    std::vector<std::vector<std::vector<testenv::MixedOutcome>>> expected(docs.size());
    for (size_t d = 0; d < docs.size(); ++d) {
        expected[d].resize(testenv::kMixedOps);
        for (int op = 0; op < testenv::kMixedOps; ++op)
            for (int page = 0; page < docs[d].pages; ++page)
                expected[d][op].push_back(
                    testenv::MixedCall(api, docs[d], static_cast<testenv::MixedOp>(op), page, folders[0].path()));
    }
    ASSERT_EQ(expected[0][testenv::kToMemory][1].rc, 0);

    std::atomic<int> mismatches{0};
    auto worker = [&](int thread) {
        for (int i = 0; i < kCallsPerThread; ++i) {
            int n = thread * 7919 + i * 31 + i / 5;
            size_t d = static_cast<size_t>(n + thread) % docs.size();
            auto op = static_cast<testenv::MixedOp>((n / 3 + i) % testenv::kMixedOps);
            int page = (n / 11) % docs[d].pages;
            testenv::MixedOutcome got = testenv::MixedCall(api, docs[d], op, page, folders[thread].path());
            if (!(got == expected[d][op][page]) && mismatches.fetch_add(1) < 10)
                ADD_FAILURE() << "thread " << thread << " call " << i << " op " << op << " rc " << got.rc;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(testenv::WorkingFiles().size(), 4u);
}

}  // namespace
