// Listing and member records through the built module: what a host gets back,
// what it finds afterwards on failure, and when the listing is built anew.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

HLOCAL const kUntouched = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000));

class Archive : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfoW && api.GetFileInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }

    // The listing as the host gets it, or empty on failure.
    static std::vector<HostEntryW> List(const std::wstring& path, LONG_PTR len = 0, int* rc = nullptr) {
        HLOCAL h = nullptr;
        int got = api.GetArchiveInfoW(path.c_str(), len, 0, &h);
        if (rc) *rc = got;
        std::vector<HostEntryW> records;
        if (got != 0) return records;
        auto r = static_cast<const HostEntryW*>(h);
        size_t n = LocalSize(h) / sizeof(HostEntryW);
        records.assign(r, r + n);
        LocalFree(h);
        return records;
    }
    // Whether the module holds a listing of path: extraction of the page after
    // the last gives 2 from a cached listing and -1 from one it had to build.
    static bool Cached(const std::wstring& path, LONG_PTR pages) {
        HLOCAL image = nullptr;
        int rc = api.GetFileW(path.c_str(), pages, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        EXPECT_TRUE(rc == 2 || rc == -1) << rc;
        return rc == 2;
    }
    static PluginApi api;
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    const std::wstring one = testenv::Fixture(L"one_page.pdf");
};
PluginApi Archive::api;

TEST_F(Archive, ListingOfThreePages) {
    HLOCAL h = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(three.c_str(), 0, 0, &h), 0);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(LocalSize(h), 4 * testenv::kWideRecordBytes);  // 3392 bytes (x64), 3312 (x86)
    auto r = static_cast<const HostEntryW*>(h);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(r[i].method, "pdf");
        EXPECT_EQ(r[i].position, static_cast<uint64_t>(i));
        EXPECT_EQ(r[i].compsize, r[i].filesize);
        EXPECT_GT(r[i].filesize, 54u);
        EXPECT_EQ(r[i].timestamp, r[0].timestamp);
        EXPECT_EQ(r[i].path[0], L'\0');
        EXPECT_EQ(std::wstring(r[i].filename), L"three_pages00" + std::to_wstring(i) + L".bmp");
        EXPECT_EQ(r[i].crc, 0u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[3]), sizeof(HostEntryW)), std::string(sizeof(HostEntryW), '\0'));
    LocalFree(h);
    // The host's copy is its own: a second listing is whole again.
    EXPECT_EQ(List(three).size(), 4u);
}

TEST_F(Archive, FailuresLeaveTheHostNoListing) {
    const std::wstring junk = testenv::Fixture(L"after_junk.pdf");
    const LONG_PTR junkSize = static_cast<LONG_PTR>(testenv::ReadFileBytes(junk).size());
    struct Case {
        std::wstring path;
        LONG_PTR len;
        int rc;
    } cases[] = {
        {testenv::Fixture(L"no_such_file.pdf"), 0, 6},
        {testenv::Fixture(L"not_a_pdf.txt"), 0, 2},
        {testenv::Fixture(L"empty.pdf"), 0, 2},
        {testenv::Fixture(L"short.pdf"), 0, 2},
        {testenv::Fixture(L"lowercase_header.pdf"), 0, 2},
        {testenv::Fixture(L"no_pages.pdf"), 0, 2},
        {junk, 0, 2},                 // the header stands at 100, not at 0
        {junk, 99, 2},
        {junk, junkSize, 2},          // at the end
        {junk, junkSize - 7, 2},      // fewer than 8 bytes left
        {junk, junkSize + 1000, 2},   // beyond the end
#ifdef _WIN64
        {junk, LONG_PTR(0x80000000), 6},  // beyond what a 32-bit seek reaches
#else
        {junk, LONG_PTR(0x80000000), 2},  // below zero in a 32-bit host: no file holds it
#endif
        {testenv::Fixture(L""), 0, 6},    // a folder
    };
    for (const Case& c : cases) {
        HLOCAL h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfoW(c.path.c_str(), c.len, 0, &h), c.rc) << testenv::Narrow(c.path) << " @" << c.len;
        EXPECT_EQ(h, nullptr);
    }
}

TEST_F(Archive, HeaderAtAnOffsetListsTheWholeFile) {
    const std::wstring junk = testenv::Fixture(L"after_junk.pdf");
    std::vector<HostEntryW> records = List(junk, 100);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_STREQ(records[2].filename, L"after_junk002.bmp");
    // An offset beyond what a file can hold is not cut to its low bits: beyond
    // 32 bits in a 64-bit host, below zero (from 2^31 up) in a 32-bit one.
#ifdef _WIN64
    const LONG_PTR beyond = LONG_PTR(0x500000064ll);
#else
    const LONG_PTR beyond = LONG_PTR(0x80000064);
#endif
    int rc = -99;
    EXPECT_EQ(List(junk, beyond, &rc).size(), 0u);
    EXPECT_EQ(rc, 2);
}

TEST_F(Archive, FlagOtherThanAFileOnDiskChangesNothing) {
    ASSERT_EQ(List(three).size(), 4u);
    ASSERT_TRUE(Cached(three, 3));
    for (unsigned flag : {1u, 2u, 4u, 7u, 0x101u}) {
        // The host's listing handle is set to null, as on every failure: a
        // host that frees what it finds there after an error frees nothing.
        HLOCAL h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfoW(one.c_str(), 0, flag, &h), -1) << flag;
        EXPECT_EQ(h, nullptr) << flag;
        HostEntryW info;
        memset(&info, 0x5A, sizeof info);
        HostEntryW before = info;
        EXPECT_EQ(api.GetFileInfoW(one.c_str(), 0, L"one_page000.bmp", flag, &info), -1) << flag;
        EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
        HLOCAL image = kUntouched;
        EXPECT_EQ(api.GetFileW(three.c_str(), 0, reinterpret_cast<LPWSTR>(&image), flag | 0x100, nullptr, 0), -1);
        EXPECT_EQ(image, kUntouched);
    }
    EXPECT_TRUE(Cached(three, 3)) << "a refused request emptied the cache";
    // Bits above the input kind are not looked at.
    for (unsigned flag : {8u, 0x100u, 0x80000000u}) {
        int rc = -99;
        HLOCAL h = nullptr;
        rc = api.GetArchiveInfoW(three.c_str(), 0, flag, &h);
        EXPECT_EQ(rc, 0) << flag;
        if (h) LocalFree(h);
        HostEntryW info{};
        EXPECT_EQ(api.GetFileInfoW(three.c_str(), 0, L"three_pages001.bmp", flag, &info), 0) << flag;
    }
}

TEST_F(Archive, ListingAndRecordRequestsEmptyTheCache) {
    ASSERT_EQ(List(three).size(), 4u);
    ASSERT_TRUE(Cached(three, 3));
    ASSERT_EQ(List(one).size(), 2u);
    EXPECT_FALSE(Cached(three, 3));
    EXPECT_TRUE(Cached(one, 1));

    HostEntryW info{};
    ASSERT_EQ(api.GetFileInfoW(three.c_str(), 0, L"three_pages000.bmp", 0, &info), 0);
    EXPECT_FALSE(Cached(one, 1));
    EXPECT_TRUE(Cached(three, 3));
    // Extraction does not empty it: the listing the last call built joins the other.
    EXPECT_TRUE(Cached(one, 1));
    EXPECT_TRUE(Cached(three, 3));
}

TEST_F(Archive, RecordByNameInAnyLetterCase) {
    std::vector<HostEntryW> listing = List(three);
    ASSERT_EQ(listing.size(), 4u);
    for (const wchar_t* name : {L"three_pages001.bmp", L"THREE_PAGES001.BMP", L"Three_Pages001.Bmp"}) {
        HostEntryW info;
        memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(api.GetFileInfoW(three.c_str(), 0, name, 0, &info), 0);
        EXPECT_EQ(info.position, 1u);
        EXPECT_STREQ(info.filename, L"three_pages001.bmp") << "the member's own spelling";
        EXPECT_EQ(memcmp(&info, &listing[1], sizeof info), 0) << "all the record's bytes are the member's";
    }
}

TEST_F(Archive, NameThatIsNoMember) {
    for (const wchar_t* name : {L"three_pages003.bmp", L"three_pages01.bmp", L"three_pages001.bm", L"x"}) {
        HostEntryW info;
        memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(api.GetFileInfoW(three.c_str(), 0, name, 0, &info), -1);
        EXPECT_STREQ(info.filename, name) << "the name asked for stays in the record";
        HostEntryW expected;
        memset(&expected, 0x5A, sizeof expected);
        EXPECT_EQ(memcmp(&info, &expected, offsetof(HostEntryW, filename)), 0);
        EXPECT_EQ(info.crc, 0x5A5A5A5Au);
    }
    // Failures of the fetch itself.
    HostEntryW info{};
    EXPECT_EQ(api.GetFileInfoW(testenv::Fixture(L"no_such_file.pdf").c_str(), 0, L"a.bmp", 0, &info), 6);
    EXPECT_EQ(api.GetFileInfoW(testenv::Fixture(L"not_a_pdf.txt").c_str(), 0, L"a.bmp", 0, &info), 2);
    EXPECT_EQ(api.GetFileInfoW(testenv::Fixture(L"after_junk.pdf").c_str(), 100, L"after_junk002.bmp", 0, &info), 0);
    EXPECT_EQ(info.position, 2u);
}

TEST_F(Archive, EmptyNameFindsByTheHostsPosition) {
    std::vector<HostEntryW> listing = List(three);
    ASSERT_EQ(listing.size(), 4u);
    for (uint64_t position : {2u, 0u, 1u}) {
        HostEntryW info{};
        info.position = position;
        wcscpy(info.path, L"left by the host");
        ASSERT_EQ(api.GetFileInfoW(three.c_str(), 0, L"", 0, &info), 0) << position;
        EXPECT_EQ(memcmp(&info, &listing[position], sizeof info), 0) << position;
    }
    HostEntryW info{};
    info.position = 3;
    EXPECT_EQ(api.GetFileInfoW(three.c_str(), 0, L"", 0, &info), -1);
    EXPECT_EQ(info.position, 3u);
}

}  // namespace
