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

using testenv::TakeLocal;

using testenv::Fixture;

std::string Settings(int fast, unsigned dpi) {
    return "[UserSetting]\r\ndpi=" + std::to_string(dpi) + "\r\nfast=" + std::to_string(fast) +
           "\r\n[SystemSetting]\r\npw=secret\r\n";
}

void UseSettings(int fast, unsigned dpi = 300) {
    std::string text = Settings(fast, dpi);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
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

// The same change met first by an image request, whose listing is cached and
// which looks at the source only to find its kept document: the image is the
// new content's, as the ordinary mode renders it.
TEST_F(FastMode, AChangeThatKeepsSizeAndTimeShowsInTheNextImage) {
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    std::string turned(three.begin(), three.end());  // the pages in landscape: same length
    for (size_t at = 0; (at = turned.find("[0 0 612 792]", at)) != std::string::npos;) turned.replace(at, 13, "[0 0 792 612]");
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"book.pdf";
    ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
    auto image = [&] {
        HLOCAL block = nullptr;
        int rc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0);
        return rc == 0 ? TakeLocal(block) : std::string();
    };
    UseSettings(1, 30);
    ASSERT_EQ(Deliver(api, path, false).listRc, 0);
    const std::string old = image();
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(f, turned.data(), static_cast<DWORD>(turned.size()), &done, nullptr));
    ASSERT_TRUE(SetFileTime(f, nullptr, nullptr, &before.ftLastWriteTime));
    CloseHandle(f);
    const std::string fast = image();
    UseSettings(0, 30);
    const std::string ordinary = image();
    EXPECT_NE(ordinary, old) << "the change must show in the ordinary mode";
    EXPECT_EQ(fast, ordinary);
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

// Sets the last-write time of a file; false when it cannot be set.
bool SetLastWrite(const std::wstring& path, ULONGLONG ticks) {
    HANDLE f = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    FILETIME t = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    BOOL set = SetFileTime(f, nullptr, nullptr, &t);
    CloseHandle(f);
    return set != FALSE;
}

ULONGLONG NowTicks() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}
constexpr ULONGLONG kSecond = 10000000ull;

std::string FirstRecordSize(const Delivery& d) {
    if (d.listing.size() < sizeof(HostEntryW)) return "none";
    HostEntryW first;
    memcpy(&first, d.listing.data(), sizeof first);
    return std::to_string(first.filesize);
}

// Edits of the settings file between two requests, each of the same length as
// the one before and stamped with the same last-write time, as a file system
// with two-second times (FAT) stamps writes within one slot: every edit is seen
// by the very next request.
TEST_F(FastMode, SettingsEditedBetweenRequestsTakeEffectAtOnce) {
    struct Step {
        int fast;
        unsigned dpi;
    };
    const Step steps[] = {{1, 30}, {1, 60}, {1, 30}, {0, 30}, {1, 30}, {0, 60}, {1, 60}, {1, 90}};
    const std::wstring path = Fixture(L"three_pages.pdf");
    // The ordinary mode reads the scale on every use: what each dpi must give.
    std::vector<std::string> expected;
    for (const Step& step : steps) {
        UseSettings(0, step.dpi);
        expected.push_back(FirstRecordSize(Deliver(api, path, false)));
    }
    ASSERT_NE(expected[0], expected[1]);
    // One slot of two seconds from now, rounded up as such file systems do.
    const ULONGLONG slot = (NowTicks() / (2 * kSecond) + 1) * (2 * kSecond);
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        UseSettings(steps[i].fast, steps[i].dpi);
        ASSERT_TRUE(SetLastWrite(testenv::PrivateSettingsPath(), slot));
        EXPECT_EQ(FirstRecordSize(Deliver(api, path, false)), expected[i]);
        EXPECT_EQ(testenv::WorkingFiles().size(), steps[i].fast ? 1u : 0u);  // the mode too
    }
}

// A settings file that has not changed since it was read is not read again:
// held open by another program that lets nobody read it, it still gives fast
// mode and its scale (read, it would give the defaults: the ordinary mode at 300).
TEST_F(FastMode, AnUnchangedSettingsFileIsNotReadAgain) {
    const std::wstring path = Fixture(L"three_pages.pdf");
    UseSettings(1, 30);
    ASSERT_TRUE(SetLastWrite(testenv::PrivateSettingsPath(), NowTicks() - 3600 * kSecond));
    std::string first = FirstRecordSize(Deliver(api, path, false));
    ASSERT_EQ(testenv::WorkingFiles().size(), 1u);
    HANDLE held = CreateFileW(testenv::PrivateSettingsPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string again = FirstRecordSize(Deliver(api, path, true));
    size_t kept = testenv::WorkingFiles().size();
    CloseHandle(held);
    EXPECT_EQ(again, first);
    EXPECT_EQ(kept, 1u);
}

// In fast mode a listing request may answer with the listing built before from
// the same document; whatever spelling of the path, scale or state of the file
// comes next, it gives what the ordinary mode gives for it.
TEST_F(FastMode, AListingIsBuiltAgainForAnotherSpellingScaleOrFileState) {
    testenv::ScratchDir dir;
    const auto one = testenv::ReadFileBytes(Fixture(L"one_page.pdf"));
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    const ULONGLONG early = NowTicks() - 7200 * kSecond, late = NowTicks() - 3600 * kSecond;
    struct Step {
        const wchar_t* name;
        unsigned dpi;
        const std::vector<unsigned char>* content;
        ULONGLONG lastWrite;
    };
    const Step steps[] = {
        {L"Book.pdf", 30, &three, early},  // built
        {L"Book.pdf", 30, &three, early},  // the same again
        {L"BOOK.PDF", 30, &three, early},  // other member names
        {L"BOOK.PDF", 60, &three, early},  // another scale
        {L"BOOK.PDF", 60, &three, late},   // the same bytes written again
        {L"BOOK.PDF", 60, &one, late},     // other content
        {L"Book.pdf", 30, &one, late},
    };
    std::vector<Delivery> got[2];
    for (int fast = 1; fast >= 0; --fast) {
        const std::vector<unsigned char>* written = nullptr;
        for (const Step& step : steps) {
            if (written != step.content) {
                written = step.content;
                ASSERT_TRUE(testenv::WriteFileBytes(dir / L"Book.pdf", written->data(), written->size()));
            }
            ASSERT_TRUE(SetLastWrite(dir / L"Book.pdf", step.lastWrite));
            UseSettings(fast, step.dpi);
            got[fast].push_back(Deliver(api, dir / step.name, false));
        }
    }
    for (size_t i = 0; i < got[0].size(); ++i) {
        EXPECT_EQ(got[0][i].listRc, 0) << i;
        EXPECT_TRUE(got[1][i] == got[0][i]) << "step " << i;
    }
}

// A listing or record request answered with the listing it would build anew
// leaves the cache as a new listing would: only that listing in it. Seen from
// outside: a member beyond the last page of another document, asked for next,
// is -1 (that listing built by the request) and not 2 (found cached); a
// member name not in the listing is -1 (a new listing), not 2.
TEST_F(FastMode, AListingGivenAgainLeavesTheCacheAsANewOne) {
    testenv::ScratchDir dir;
    const auto bytes = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    std::vector<std::wstring> others;  // with b, enough to fill every place of the cache
    for (int i = 0; i < 15; ++i) {
        others.push_back(dir / (L"other" + std::to_wstring(i) + L".pdf"));
        ASSERT_TRUE(testenv::WriteFileBytes(others.back(), bytes.data(), bytes.size()));
    }
    const std::wstring a = others[0], b = Fixture(L"sizes.pdf");
    enum Op { kList, kListOffPdf, kRecord, kNoRecord, kImage, kBeyond, kAllOthers, kOthersBeyond };
    struct Call {
        Op op;
        const std::wstring* path;
    };
    const Call calls[] = {
        {kList, &b},   {kImage, &a}, {kList, &b},     {kBeyond, &a},     {kRecord, &b}, {kImage, &a},
        {kRecord, &b}, {kBeyond, &a}, {kNoRecord, &b}, {kImage, &a},     {kNoRecord, &b}, {kBeyond, &a},
        {kList, &b},   {kList, &b},   {kBeyond, &b},  {kNoRecord, &b},   {kBeyond, &b},
        {kList, &b},   {kAllOthers, nullptr}, {kList, &b}, {kOthersBeyond, nullptr},
        {kAllOthers, nullptr}, {kRecord, &b}, {kOthersBeyond, nullptr},
        {kList, &b},   {kListOffPdf, &b}, {kBeyond, &b},  // the header is looked for at the offset given
    };
    auto run = [&](int fast) {
        UseSettings(fast, 30);
        std::vector<int> rcs;
        auto image = [&](const std::wstring& path, LONG_PTR page) {
            HLOCAL block = nullptr;
            rcs.push_back(api.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0));
            if (block) LocalFree(block);
        };
        for (const Call& call : calls) {
            HLOCAL block = nullptr;
            HostEntryW record = {};
            switch (call.op) {
            case kList:
            case kListOffPdf:
                rcs.push_back(api.GetArchiveInfoW(call.path->c_str(), call.op == kList ? 0 : 1, 0, &block));
                if (block) LocalFree(block);
                break;
            case kRecord:
                rcs.push_back(api.GetFileInfoW(call.path->c_str(), 0, L"sizes001.bmp", 0, &record));
                break;
            case kNoRecord:
                rcs.push_back(api.GetFileInfoW(call.path->c_str(), 0, L"sizes009.bmp", 0, &record));
                break;
            case kImage:
            case kBeyond:
                image(*call.path, call.op == kImage ? 1 : 7);
                break;
            case kAllOthers:
            case kOthersBeyond:
                for (const std::wstring& other : others) image(other, call.op == kAllOthers ? 1 : 7);
                break;
            }
        }
        return rcs;
    };
    std::vector<int> ordinary = run(0);
    std::vector<int> fast = run(1);
    EXPECT_EQ(fast, ordinary);
}

// A record request for a name that the kept document's unchanged listing
// does not hold is answered from that listing, -1 as a new listing answers,
// and the listing is not built again. Seen from outside: no document work
// starts, so a copy left in the working folder by a process now gone, which
// every piece of document work removes, is still there afterwards.
TEST_F(FastMode, ARecordNotInAKeptListingIsAnsweredWithoutBuildingAgain) {
    UseSettings(1, 30);
    const std::wstring path = Fixture(L"sizes.pdf");
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    const std::wstring leftover = testenv::PrivateTemp() + L"\\morvane\\temp4242.pdf";
    ASSERT_TRUE(testenv::WriteFileBytes(leftover, "%PDF", 4));
    struct Case {
        const wchar_t* name;
        int rc;
    };
    for (const Case& c : {Case{L"sizes009.bmp", -1}, Case{L"sizes001.bmp", 0}, Case{L"sizes009.bmp", -1}}) {
        HostEntryW record = {};
        EXPECT_EQ(api.GetFileInfoW(path.c_str(), 0, c.name, 0, &record), c.rc) << testenv::Narrow(c.name);
        EXPECT_TRUE(testenv::FileExists(leftover)) << testenv::Narrow(c.name) << ": the listing was built again";
    }
    DeleteFileW(leftover.c_str());
}

TEST_F(FastMode, KeepsSixteenDocumentsAndUnloadLeavesNoCopy) {
    testenv::ScratchDir dir;
    auto bytes = testenv::ReadFileBytes(Fixture(L"one_page.pdf"));
    UseSettings(1, 30);
    for (int i = 0; i < 19; ++i) {
        std::wstring path = dir / (L"doc" + std::to_wstring(i) + L".pdf");
        ASSERT_TRUE(testenv::WriteFileBytes(path, bytes.data(), bytes.size()));
        EXPECT_EQ(api.IsSupportedW(path.c_str(), const_cast<char*>("%PDF-1.4 and more bytes to fill 2k")), 1);
        EXPECT_EQ(testenv::WorkingFiles().size(), static_cast<size_t>(i < 16 ? i + 1 : 16)) << i;
    }
    api.Unload();
    EXPECT_TRUE(testenv::WorkingFiles().empty());
    EXPECT_FALSE(testenv::FileExists(testenv::PrivateTemp() + L"\\morvane"));
    ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str()));
}

// Points TMP and TEMP at another folder for its own life.
class TempFolderSwitch {
public:
    explicit TempFolderSwitch(const std::wstring& folder) {
        SetEnvironmentVariableW(L"TMP", folder.c_str());
        SetEnvironmentVariableW(L"TEMP", folder.c_str());
    }
    ~TempFolderSwitch() {
        SetEnvironmentVariableW(L"TMP", testenv::PrivateTemp().c_str());
        SetEnvironmentVariableW(L"TEMP", testenv::PrivateTemp().c_str());
    }
    TempFolderSwitch(const TempFolderSwitch&) = delete;
    TempFolderSwitch& operator=(const TempFolderSwitch&) = delete;
};

// one_page.pdf followed by a comment that brings it to about size bytes.
std::vector<unsigned char> PaddedDocument(size_t size) {
    auto bytes = testenv::ReadFileBytes(Fixture(L"one_page.pdf"));
    bytes.push_back('%');
    while (bytes.size() + 1 < size) bytes.push_back('x');
    bytes.push_back('\n');
    return bytes;
}

// A temporary folder of 256 KiB: kept copies take at most a quarter of it,
// three of 20,000 bytes; a fourth sends the one used longest ago away, and a
// document of 70,000 bytes is not kept at all (its copy goes with its request,
// the others stay). What the host gets is the ordinary mode's throughout.
TEST_F(FastMode, KeptCopiesStayWithinAQuarterOfTheFreeSpace) {
    const std::wstring small = testenv::MountedFolder(L"MORVANE_SMALL_TEMP");
    if (small.empty()) GTEST_SKIP() << "no small file system mounted (needs root)";
    testenv::ScratchDir dir;
    const auto piece = PaddedDocument(20000);
    const auto large = PaddedDocument(70000);
    std::vector<std::wstring> docs;
    for (int i = 0; i < 5; ++i) {
        docs.push_back(dir / (L"piece" + std::to_wstring(i) + L".pdf"));
        ASSERT_TRUE(testenv::WriteFileBytes(docs.back(), piece.data(), piece.size()));
    }
    docs.push_back(dir / L"large.pdf");
    ASSERT_TRUE(testenv::WriteFileBytes(docs.back(), large.data(), large.size()));
    UseSettings(0, 30);
    std::vector<Delivery> ordinary;
    for (const std::wstring& doc : docs) {
        ordinary.push_back(Deliver(api, doc, true));
        ASSERT_EQ(ordinary.back().listRc, 0);
    }

    TempFolderSwitch into(small);
    const std::wstring working = small + L"\\morvane";
    UseSettings(1, 30);
    struct Step {
        size_t doc;   // 5 is the large one
        size_t kept;  // copies in the working folder afterwards
    };
    // 0, 1, 2 kept; 3 sends 0 away; the large one is not kept; 4 sends 1
    // away; 2 is used again, so 0 coming back sends 3 away.
    const Step steps[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {5, 3}, {4, 3}, {2, 3}, {5, 3}, {0, 3}};
    for (const Step& step : steps) {
        SCOPED_TRACE("document " + std::to_string(step.doc));
        EXPECT_TRUE(Deliver(api, docs[step.doc], true) == ordinary[step.doc]);
        EXPECT_EQ(testenv::FilesIn(working).size(), step.kept);
    }
    // Kept, so asked for again they make no new copy: 2, 4 and 0.
    for (size_t doc : {2, 4, 0}) {
        SCOPED_TRACE("kept " + std::to_string(doc));
        auto before = testenv::FilesIn(working);
        EXPECT_EQ(api.IsSupportedW(docs[doc].c_str(), const_cast<char*>("%PDF-1.4 and more bytes to fill 2k")), 1);
        EXPECT_EQ(testenv::FilesIn(working), before);
    }
    UseSettings(0, 30);
    HLOCAL listing = nullptr;  // the ordinary mode closes what was kept
    if (api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    EXPECT_TRUE(testenv::FilesIn(working).empty());
    testenv::DeleteTree(working);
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
    std::wstring temp;
    if (!testenv::TakeTempFolderFrom(kChildTemp, &temp)) GTEST_SKIP() << "run by KeptCopyGoesWithACrashedHost";
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(1, 30)));
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(Fixture(L"three_pages.pdf").c_str(), 0, 0, &listing), 0);
    ASSERT_EQ(testenv::FilesIn(temp + L"\\morvane").size(), 1u);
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
    const std::vector<std::wstring> left = testenv::FilesLeftIn(shared / L"morvane");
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
    EXPECT_LE(testenv::WorkingFiles().size(), 16u);
}

}  // namespace
