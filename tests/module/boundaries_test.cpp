// Every buffer a host hands the module placed right before an inaccessible
// page: an overrun faults at once. Strings at and beyond their limits get a
// designed result code, and every field the module fills stays terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

// Codes the tests accept where the outcome depends on the file system or the code page. 1 is
// absent because only the IsSupported calls may answer it, and those are checked on their own.
const std::set<int> kCodes = {0, -1, 2, 4, 6, 9};

// A wide string whose terminator is the last character before the guard page.
struct GuardedWide {
    testenv::GuardedBuffer buf;
    // The text is copied with its terminator, so s may be a temporary. The size is counted in
    // bytes: 259 characters take 260 x 2 = 520.
    explicit GuardedWide(const std::wstring& s) : buf((s.size() + 1) * sizeof(wchar_t)) {
        memcpy(buf.data(), s.c_str(), (s.size() + 1) * sizeof(wchar_t));
    }
    // The pointer is not const because the same string also serves as GetFileW's destination,
    // which is an LPWSTR.
    wchar_t* get() const { return buf.as<wchar_t>(); }
};
struct GuardedNarrow {
    testenv::GuardedBuffer buf;
    explicit GuardedNarrow(const std::string& s) : buf(s.size() + 1) { memcpy(buf.data(), s.c_str(), s.size() + 1); }
    char* get() const { return buf.as<char>(); }
};

// The search stops at capacity, counted in characters and not bytes, so a field without a
// terminator gives false instead of a read beyond it.
bool Terminated(const wchar_t* field, size_t capacity) { return wmemchr(field, L'\0', capacity) != nullptr; }
bool Terminated(const char* field, size_t capacity) { return memchr(field, '\0', capacity) != nullptr; }

class Boundaries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    // The thread's locale outlives a test, and NarrowStringsTheCodePageCannotDecode changes it.
    // Setting it here also covers a test that an ASSERT ended early.
    void TearDown() override { SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)); }
    static PluginApi api;
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
};
PluginApi Boundaries::api;

TEST_F(Boundaries, RecordsAndHandleVariablesAtTheEdgeOfMemory) {
    testenv::GuardedBuffer wideRecord(sizeof(HostEntryW));
    memset(wideRecord.data(), 0, wideRecord.size());
    wideRecord.as<HostEntryW>()->position = 2;
    ASSERT_EQ(api.GetFileInfoW(three.c_str(), 0, L"", 0, wideRecord.as<HostEntryW>()), 0);
    EXPECT_STREQ(wideRecord.as<HostEntryW>()->filename, L"three_pages002.bmp");

    // Nothing is put into this record beforehand: the member is asked for by name, so no field of
    // it has to carry a value in.
    testenv::GuardedBuffer narrowRecord(sizeof(HostEntryA));
    std::string narrowPath = testenv::Narrow(three);
    ASSERT_EQ(api.GetFileInfo(narrowPath.c_str(), 0, "three_pages001.bmp", 0, narrowRecord.as<HostEntryA>()), 0);
    EXPECT_STREQ(narrowRecord.as<HostEntryA>()->filename, "three_pages001.bmp");

    // The buffer is exactly one handle wide, so a module writing more than a pointer there faults.
    // The four calls share it, and each block is freed before the next call overwrites its only
    // handle.
    testenv::GuardedBuffer handle(sizeof(HLOCAL));
    ASSERT_EQ(api.GetArchiveInfoW(three.c_str(), 0, 0, handle.as<HLOCAL>()), 0);
    LocalFree(*handle.as<HLOCAL>());
    ASSERT_EQ(api.GetArchiveInfo(narrowPath.c_str(), 0, 0, handle.as<HLOCAL>()), 0);
    LocalFree(*handle.as<HLOCAL>());
    // With 0x100 the third argument is the address of a handle, not a folder name, hence the cast
    // to a string pointer.
    ASSERT_EQ(api.GetFileW(three.c_str(), 0, reinterpret_cast<LPWSTR>(handle.as<HLOCAL>()), 0x100, nullptr, 0), 0);
    LocalFree(*handle.as<HLOCAL>());
    ASSERT_EQ(api.GetFile(narrowPath.c_str(), 1, reinterpret_cast<LPSTR>(handle.as<HLOCAL>()), 0x100, nullptr, 0), 0);
    LocalFree(*handle.as<HLOCAL>());
}

// Paths of exactly n characters naming a real copy of a fixture, where the file
// system lets us make one.
std::wstring PathOfLength(const std::wstring& dir, size_t n) {
    // Four characters stay reserved for the extension. From a 40-character dir and n = 1000 the
    // room runs 955, 755, 555, 355, 155: four folders of 199 characters plus a backslash, then 155
    // letters and ".pdf". A dir too long for n gives a longer path, which the caller's ASSERT_EQ
    // catches.
    std::wstring path = dir + L"\\";
    while (path.size() + 4 < n) {
        size_t room = n - 4 - path.size();
        // Strictly more than 200, so that after a folder and its backslash at least one character
        // is left for the file's own name.
        if (room > 200) {
            path += std::wstring(199, L'd');
            CreateDirectoryW(path.c_str(), nullptr);
            path += L"\\";
        } else {
            path += std::wstring(room, L'p');
        }
    }
    path += L".pdf";
    return path;
}

TEST_F(Boundaries, PathsAroundTheLimitInBothWidths) {
    testenv::ScratchDir dir;
    // MAX_PATH is 260 with the terminator, so 259 is the longest path that fits it, 260 and 261
    // lie just past it and 1000 far past.
    for (size_t n : {259u, 260u, 261u, 1000u}) {
        std::wstring path = PathOfLength(dir.path(), n);
        ASSERT_EQ(path.size(), n);
        // A copy may fail at the longer lengths. That is no test failure: success is demanded only
        // at 259 with the file in place, elsewhere just a known code.
        bool exists = CopyFileW(three.c_str(), path.c_str(), FALSE) != 0;

        GuardedWide wide(path);
        HostEntryW entry{};
        HLOCAL listing = nullptr;
        int rc = api.IsSupportedW(wide.get(), reinterpret_cast<void*>(const_cast<char*>("%PDF-1.7")));
        EXPECT_TRUE(rc == 0 || rc == 1) << n;
        rc = api.GetArchiveInfoW(wide.get(), 0, 0, &listing);
        EXPECT_TRUE(kCodes.count(rc)) << n << " " << rc;
        if (n == 259 && exists) {
            EXPECT_EQ(rc, 0);
        }
        if (listing) LocalFree(listing);
        rc = api.GetFileInfoW(wide.get(), 0, L"", 0, &entry);
        EXPECT_TRUE(kCodes.count(rc)) << n << " " << rc;
        HLOCAL image = nullptr;
        rc = api.GetFileW(wide.get(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        EXPECT_TRUE(kCodes.count(rc)) << n << " " << rc;
        if (image) LocalFree(image);

        // The same length in narrow characters (ASCII, so one byte each).
        GuardedNarrow narrow(testenv::Narrow(path));
        HostEntryA entryA{};
        rc = api.IsSupported(narrow.get(), reinterpret_cast<void*>(const_cast<char*>("%PDF-1.7")));
        EXPECT_TRUE(rc == 0 || rc == 1) << n;
        rc = api.GetArchiveInfo(narrow.get(), 0, 0, &listing);
        EXPECT_TRUE(kCodes.count(rc)) << n << " narrow " << rc;
        if (n == 259 && exists) {
            EXPECT_EQ(rc, 0);
        }
        // The result code decides here, not the pointer: listing may still hold the handle freed
        // after the wide call, and freeing it twice would corrupt the heap.
        if (rc == 0) LocalFree(listing);
        rc = api.GetFileInfo(narrow.get(), 0, "", 0, &entryA);
        EXPECT_TRUE(kCodes.count(rc)) << n << " narrow " << rc;
        // Cleared because the wide image is already freed and the check below goes by the pointer.
        image = nullptr;
        rc = api.GetFile(narrow.get(), 0, reinterpret_cast<LPSTR>(&image), 0x100, nullptr, 0);
        EXPECT_TRUE(kCodes.count(rc)) << n << " narrow " << rc;
        if (image) LocalFree(image);
        // A destination folder name of that length, for folder output.
        GuardedNarrow dest(testenv::Narrow(dir.path() + L"\\" + std::wstring(n > dir.path().size() + 1 ? n - dir.path().size() - 1 : 1, L'q')));
        rc = api.GetFile(testenv::Narrow(three).c_str(), 0, dest.get(), 0, nullptr, 0);
        EXPECT_TRUE(kCodes.count(rc)) << n << " narrow dest " << rc;
        // The fill brings the folder name to exactly n characters: with a 40-character dir and n =
        // 259 it is 218 letters, 40 + 1 + 218. A dir that is too long still gets one letter.
        GuardedWide wdest(dir.path() + L"\\" + std::wstring(n > dir.path().size() + 1 ? n - dir.path().size() - 1 : 1, L'q'));
        rc = api.GetFileW(three.c_str(), 0, wdest.get(), 0, nullptr, 0);
        EXPECT_TRUE(kCodes.count(rc)) << n << " dest " << rc;
    }
}

TEST_F(Boundaries, LongStemsGiveDistinctStableNamesThatFit) {
    // A short folder so that long stems still make usable paths.
    std::wstring dir = L"C:\\mvstem";
    // The result is not checked, since the folder may remain from an earlier run. If it is truly
    // missing, the copy below fails.
    CreateDirectoryW(dir.c_str(), nullptr);
    // A name field holds 199 characters and a terminator, and "000.bmp" takes 7. A stem of 192
    // therefore just fits, and 193 is the first that must be shortened.
    for (size_t stem : {191u, 192u, 193u, 250u}) {
        std::wstring path = dir + L"\\" + std::wstring(stem, L's') + L".pdf";
        ASSERT_TRUE(CopyFileW(three.c_str(), path.c_str(), FALSE)) << stem;
        std::set<std::wstring> first;
        for (int round = 0; round < 2; ++round) {
            HLOCAL listing = nullptr;
            ASSERT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 0) << stem;
            auto records = static_cast<const HostEntryW*>(listing);
            std::set<std::wstring> names;
            for (int i = 0; i < 3; ++i) {
                const wchar_t* name = records[i].filename;
                // ASSERT rather than EXPECT: building the string below from an unterminated field
                // would read past it.
                ASSERT_TRUE(Terminated(name, 200)) << stem;
                std::wstring s = name;
                EXPECT_LE(s.size(), 199u);
                EXPECT_EQ(s.substr(s.size() - 4), L".bmp");
                names.insert(s);
                // Each name finds its own member again.
                HostEntryW info{};
                EXPECT_EQ(api.GetFileInfoW(path.c_str(), 0, name, 0, &info), 0);
                EXPECT_EQ(info.position, static_cast<uint64_t>(i));
            }
            // A set drops duplicates, so two pages given the same shortened name would leave fewer
            // than three.
            EXPECT_EQ(names.size(), 3u) << "names not distinct, stem " << stem;
            // Up to 192 the stem is kept whole, and the sorted set starts with page 000. For
            // longer stems the test fixes no spelling, only length, extension, distinctness and
            // stability.
            if (stem <= 192) {
                EXPECT_EQ(*names.begin(), std::wstring(stem, L's') + L"000.bmp");
            }
            if (round == 0) {
                first = names;
            } else {
                EXPECT_EQ(names, first) << "names changed between listings";
            }
            LocalFree(listing);
            // The narrow names too, for paths a narrow host can name: terminated, cut where needed.
            if (path.size() < MAX_PATH) {
                // A stem of 250 makes a path of 9 + 1 + 250 + 4 = 264 characters and is left out
                // here; the other three stems stay below 260.
                HLOCAL narrow = nullptr;
                ASSERT_EQ(api.GetArchiveInfo(testenv::Narrow(path).c_str(), 0, 0, &narrow), 0);
                for (int i = 0; i < 3; ++i)
                    EXPECT_TRUE(Terminated(static_cast<HostEntryA*>(narrow)[i].filename, 200));
                LocalFree(narrow);
            }
        }
        DeleteFileW(path.c_str());
    }
    // Only an empty folder can be removed, so this has to follow the deletion of each copy.
    RemoveDirectoryW(dir.c_str());
}

TEST_F(Boundaries, MemberNamesAtAndBeyondTheFieldLength) {
    for (size_t n : {199u, 200u, 300u}) {
        GuardedWide name(std::wstring(n, L'n'));
        testenv::GuardedBuffer record(sizeof(HostEntryW));
        // The pattern makes a stray write visible: crc must still read 0x5A5A5A5A after the call.
        memset(record.data(), 0x5A, record.size());
        int rc = api.GetFileInfoW(three.c_str(), 0, name.get(), 0, record.as<HostEntryW>());
        EXPECT_EQ(rc, -1) << n;
        const HostEntryW* r = record.as<HostEntryW>();
        // Only the name of 199 characters fits with its terminator, so only that one must come
        // back whole.
        if (n == 199) {
            EXPECT_EQ(std::wstring(r->filename), std::wstring(n, L'n'));
        }
        // Whatever the module kept of the name, the field never overflowed.
        EXPECT_EQ(r->crc, 0x5A5A5A5Au) << n;

        GuardedNarrow narrowName(std::string(n, 'n'));
        testenv::GuardedBuffer narrowRecord(sizeof(HostEntryA));
        memset(narrowRecord.data(), 0x5A, narrowRecord.size());
        rc = api.GetFileInfo(testenv::Narrow(three).c_str(), 0, narrowName.get(), 0, narrowRecord.as<HostEntryA>());
        EXPECT_EQ(rc, -1) << n;
        EXPECT_EQ(narrowRecord.as<HostEntryA>()->crc, 0x5A5A5A5Au) << n;
    }
}

TEST_F(Boundaries, NarrowStringsTheCodePageCannotDecode) {
    // Under code page 932 a lone lead byte, and bytes no code page maps alike.
    for (int lcid : {0x411, 0x409}) {
        ASSERT_TRUE(SetThreadLocale(MAKELCID(lcid, SORT_DEFAULT)));
        for (const char* s : {"C:\\no\\such\\\x81", "C:\\\xff\xfe\x80.pdf", "\x81", "\x82\xa0\x82"}) {
            GuardedNarrow path(s);
            HLOCAL h = nullptr;
            HostEntryA entry{};
            EXPECT_EQ(api.IsSupported(path.get(), reinterpret_cast<void*>(const_cast<char*>("%PDF-1.7"))), 1);
            int rc = api.GetArchiveInfo(path.get(), 0, 0, &h);
            EXPECT_TRUE(kCodes.count(rc)) << rc;
            // Success would mean that a garbled name had opened some file.
            EXPECT_NE(rc, 0);
            // The same bytes serve as path and as member name, so both arguments go through the
            // conversion.
            rc = api.GetFileInfo(path.get(), 0, path.get(), 0, &entry);
            EXPECT_TRUE(kCodes.count(rc)) << rc;
            // Here the document is real and the undecodable bytes name the destination folder.
            rc = api.GetFile(testenv::Narrow(three).c_str(), 0, path.get(), 0, nullptr, 0);
            EXPECT_TRUE(kCodes.count(rc)) << rc;
        }
    }
}

}  // namespace
