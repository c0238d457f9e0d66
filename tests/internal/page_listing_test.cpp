// Page listing: one record per page with its predicted image size, name and
// time stamp, built from a working copy without rendering.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "internal/page_test_support.h"
#include "files/working_copy.h"
#include "internal/prompt_driver.h"
#include "pages/listing.h"
#include "interface/archive_entry.h"
#include "support/test_env.h"
#include "win/handles.h"

using namespace morvane;

namespace {

using pagetest::WorkFolder;
using pagetest::WorkFolderFiles;
using prompttest::Answer;
using prompttest::PromptDriver;
using prompttest::Reply;

// Compares byte by byte, so padding between and after fields counts as well as the fields
// themselves. A size of 0 passes, which the check of a record's tail padding relies on.
bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// Each test goes through List, which pairs the request with its own prompt driver. A test that
// needs a prompt answered has to call pagetest::List with a driver of its own.
class PageListingTest : public pagetest::PageTest {
protected:
    // Lists source; every prompt shown is cancelled.
    int List(const std::wstring& source, win::UniqueLocal& listing) {
        // The driver is a local, so it is in place for the whole request and gone before the
        // caller looks at the listing.
        PromptDriver driver({});
        HLOCAL out = nullptr;
        int rc = pagetest::List(source.c_str(), &out);
        // Done on failure too: out is null unless the request set it, so a listing from an earlier
        // call never survives in the caller's variable.
        listing.reset(out);
        return rc;
    }
};

TEST_F(PageListingTest, SizesFollowThePageSizeAndDpi) {
    struct Case {
        const wchar_t* fixture;
        const char* dpi;  // null: no settings file
        uint64_t size;
    };
    // At 72 dpi a Letter page is 612 * 72 / 300 = 146.88, cut to 146 pixels, by 190 rows. A row
    // takes 438 bytes, padded to 440, so the size is 54 + 440 * 190 = 83654.
    const Case cases[] = {
        {L"blank_letter.pdf", "300", 1454166},
        {L"blank_letter.pdf", "150", 364374},
        {L"blank_letter.pdf", "72", 83654},
        {L"a4_one_page.pdf", "300", 1503762},
        {L"a4_one_page.pdf", "150", 374694},
        {L"pages_width110.pdf", "150", 54 + 168 * 100},  // 55 pixels wide
        {L"blank_letter.pdf", "0", 54},
        {L"blank_letter.pdf", "30000", 54},  // the image would not fit 32 bits
        {L"blank_letter.pdf", nullptr, 1454166},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testenv::Narrow(c.fixture) << " dpi " << (c.dpi ? c.dpi : "unset"));
        // Removes the previous case's settings. Without it the last case, which has no dpi, would
        // inherit 30000 and list 54 bytes.
        DeleteFileW(settings_.c_str());
        if (c.dpi) SetDpi(c.dpi);
        win::UniqueLocal listing;
        ASSERT_EQ(List(testenv::Fixture(c.fixture), listing), 0);
        const ArchiveEntryW* records = listing.as<ArchiveEntryW>();
        EXPECT_EQ(records[0].filesize, c.size);
        EXPECT_EQ(records[0].compsize, c.size);
    }
}

TEST_F(PageListingTest, SettingsWithoutDpiKeyMeanDpi300) {
    // Here the settings file exists and holds another key, unlike the "unset" case above, where
    // there is no file at all. Both must lead to the same size.
    ASSERT_TRUE(WritePrivateProfileStringW(L"SystemSetting", L"pw", L"plain", settings_.c_str()));
    win::UniqueLocal listing;
    ASSERT_EQ(List(testenv::Fixture(L"blank_letter.pdf"), listing), 0);
    EXPECT_EQ(listing.as<ArchiveEntryW>()[0].filesize, 1454166u);
}

TEST_F(PageListingTest, ThreePagesGiveThreeRecordsAndATerminator) {
    win::UniqueLocal listing;
    ASSERT_EQ(List(testenv::Fixture(L"three_pages.pdf"), listing), 0);
    // Measures the whole block: three records and the terminator, 4 * 848 bytes on x64 and 4 * 828
    // on x86.
    ASSERT_EQ(LocalSize(listing.get()), 4 * testenv::kWideRecordBytes);  // 3392 bytes (x64), 3312 (x86)
    const ArchiveEntryW* records = listing.as<ArchiveEntryW>();
    EXPECT_EQ(CountMembers(records), 3u);
    const wchar_t* names[] = {L"three_pages000.bmp", L"three_pages001.bmp", L"three_pages002.bmp"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const ArchiveEntryW& r = records[i];
        // Eight bytes are compared, so the five after "pdf" must be zero and not just the first of
        // them.
        EXPECT_EQ(memcmp(r.method, "pdf\0\0\0\0\0", 8), 0);
        EXPECT_EQ(r.position, static_cast<uint64_t>(i));
        EXPECT_EQ(r.filesize, 1454166u);
        EXPECT_EQ(r.compsize, r.filesize);
        EXPECT_EQ(r.timestamp, records[0].timestamp);
        EXPECT_TRUE(AllZero(r.path, sizeof r.path));
        EXPECT_STREQ(r.filename, names[i]);
        // Nothing after the name's terminator either.
        size_t used = (wcslen(r.filename) + 1) * sizeof(wchar_t);
        // The first name has 18 characters, so used is 19 * 2 = 38 bytes and everything from byte
        // 38 to the end of the field must be zero.
        EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(r.filename) + used, sizeof r.filename - used));
        EXPECT_EQ(r.crc, 0u);
        // Where the record ends with crc the remaining size is 0 and AllZero passes.
        const size_t tail = offsetof(ArchiveEntryW, crc) + sizeof r.crc;  // padding of the 64-bit record
        EXPECT_TRUE(AllZero(reinterpret_cast<const char*>(&r) + tail, sizeof r - tail));
    }
    // The terminator must be zero in every byte, not only in the field that marks the end.
    EXPECT_TRUE(AllZero(&records[3], sizeof(ArchiveEntryW)));
}

TEST_F(PageListingTest, TimestampIsTheDocumentsLastWriteTime) {
    struct Case {
        uint64_t fileTime;
        int64_t timestamp;
    };
    const Case cases[] = {
        {133590384007500000ull, 1714564800},   // 2024-05-01 12:00:00.75 UTC
        {138534624000000000ull, -2085978496},  // 2040-01-01 00:00:00 UTC
        {116444735985000000ull, -1},           // 1.5 s before 1970
    };
    testenv::ScratchDir dir;
    std::wstring source = dir / L"stamped.pdf";
    // Works on a copy, since the test changes the file's time and the fixture is shared with other
    // tests.
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), source.c_str(), FALSE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileTime);
        {
            win::UniqueFile file(CreateFileW(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(file.valid());
            // FILETIME holds the 64-bit count as two halves: the cast keeps the low 32 bits, the
            // shift brings down the high ones.
            FILETIME written = {static_cast<DWORD>(c.fileTime), static_cast<DWORD>(c.fileTime >> 32)};
            // The null arguments leave the creation and access times alone, so only the last write
            // time can produce the expected value.
            ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
        }
        win::UniqueLocal listing;
        ASSERT_EQ(List(source, listing), 0);
        const ArchiveEntryW* records = listing.as<ArchiveEntryW>();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].timestamp, c.timestamp) << i;
    }
}

TEST_F(PageListingTest, PageTheEngineCannotLoadIsListedWithoutImage) {
    win::UniqueLocal listing;
    // One bad page does not fail the listing. It keeps its record and its number, with a size of
    // 54, the headers alone.
    ASSERT_EQ(List(testenv::Fixture(L"pages_unloadable.pdf"), listing), 0);
    const ArchiveEntryW* records = listing.as<ArchiveEntryW>();
    ASSERT_EQ(CountMembers(records), 2u);
    EXPECT_EQ(records[0].filesize, 1454166u);
    EXPECT_EQ(records[1].filesize, 54u);
    EXPECT_STREQ(records[1].filename, L"pages_unloadable001.bmp");
}

TEST_F(PageListingTest, FailuresHandOutNothingAndLeaveNoCopy) {
    struct Case {
        std::wstring source;
        int expected;
        int prompts;
    };
    // A source that cannot be found, the empty path included, gives 6. A file that is there but
    // yields no pages, or stays locked, gives 2.
    const Case cases[] = {
        {testenv::PrivateTemp() + L"\\no such file.pdf", 6, 0},
        {L"", 6, 0},
        {testenv::Fixture(L"not_a_pdf.txt"), 2, 0},
        {testenv::Fixture(L"empty.pdf"), 2, 0},
        {testenv::Fixture(L"no_pages.pdf"), 2, 0},
        {testenv::Fixture(L"protected_aes256.pdf"), 2, 1},  // prompt cancelled
        {testenv::Fixture(L"protected_rc4.pdf"), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.source));
        // A value that is not null, so that the null check below proves the request cleared it. A
        // failed render, by contrast, leaves its out value as it was.
        HLOCAL listing = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5A5A5A5A));
        int rc;
        int prompts;
        {
            PromptDriver driver({});
            rc = pagetest::List(c.source.c_str(), &listing);
            prompts = driver.prompts();
        }
        EXPECT_EQ(rc, c.expected);
        EXPECT_EQ(listing, nullptr);
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_TRUE(WorkFolderFiles().empty());
    }
}

TEST_F(PageListingTest, PasswordTypedIntoThePromptOpensTheDocument) {
    // Calls pagetest::List directly, because the fixture's List would set up a driver without
    // answers. One answer is enough: the prompt count below shows that nothing asked twice.
    PromptDriver driver({{Answer::Enter, "secret"}});
    HLOCAL out = nullptr;
    ASSERT_EQ(pagetest::List(testenv::Fixture(L"protected_aes256.pdf").c_str(), &out), 0);
    win::UniqueLocal listing(out);
    EXPECT_EQ(driver.prompts(), 1);
    EXPECT_EQ(CountMembers(listing.as<ArchiveEntryW>()), 3u);
    EXPECT_STREQ(listing.as<ArchiveEntryW>()[2].filename, L"protected_aes256002.bmp");
}

// The working folder stays, empty, for the next request while the module is
// loaded, and goes at its unload (EndWorkingFiles) unless other files are in it.
TEST_F(PageListingTest, WorkingFolderStaysEmptyAndGoesAtUnloadUnlessOtherFilesAreInIt) {
    win::UniqueLocal listing;
    ASSERT_EQ(List(testenv::Fixture(L"three_pages.pdf"), listing), 0);
    EXPECT_TRUE(testenv::FileExists(WorkFolder()));
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{});
    // Called directly in place of a real unload. The listing already handed out is separate
    // memory, and the same variable is used again below.
    EndWorkingFiles();
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));

    // The folder went with the call above, so it is made again by hand to hold a file the module
    // did not create.
    ASSERT_TRUE(CreateDirectoryW(WorkFolder().c_str(), nullptr));
    ASSERT_TRUE(testenv::WriteFileBytes(WorkFolder() + L"\\other.txt", "x", 1));
    ASSERT_EQ(List(testenv::Fixture(L"three_pages.pdf"), listing), 0);
    EndWorkingFiles();
    // The request's own copy is gone, while the foreign file, and with it the folder, stays.
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{L"other.txt"});
}

}  // namespace
