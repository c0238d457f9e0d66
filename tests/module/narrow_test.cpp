// The narrow-character entry points through the built module: strings in the
// calling thread's code page in, narrow records and listings out.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

// Drives the narrow listing, record and page functions of one shared module instance and holds
// their answers against the wide listing, fixed result codes and files on disk. The thread's
// locale decides how the module reads the strings, so the Japanese tests switch it before calling
// and the fixture restores it afterwards. Outputs are filled beforehand with this handle value or
// with 0x5A bytes, which shows whether a failing call wrote to them. The handle is a mere marker
// and must not be freed or read.
HLOCAL const kUntouched = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000));
const wchar_t kJapanese[] = L"\u8cc7\u6599";  // "資料"

class Narrow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string ini = "[UserSetting]\r\ndpi=60\r\n";  // small images
        // Written before the load, so the settings are in place for the first request.
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfo && api.GetFileInfo && api.GetFile && api.GetArchiveInfoW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    // Runs after a failed assertion too, so a Japanese locale does not leak into the next test on
    // this thread.
    void TearDown() override { SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)); }

    // Returns a copy of the block, closing record included, so a document of three pages gives
    // four entries. The block is freed here, and a failed listing gives an empty vector.
    static std::vector<HostEntryW> WideListing(const std::wstring& path) {
        HLOCAL h = nullptr;
        EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &h), 0);
        std::vector<HostEntryW> records;
        if (!h) return records;
        records.assign(static_cast<HostEntryW*>(h), static_cast<HostEntryW*>(h) + LocalSize(h) / sizeof(HostEntryW));
        LocalFree(h);
        return records;
    }
    static PluginApi api;
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    // Built from three, so it has to stay declared after it.
    const std::string threeA = testenv::Narrow(three);
};
PluginApi Narrow::api;

TEST_F(Narrow, ListingMirrorsTheWideOne) {
    std::vector<HostEntryW> wide = WideListing(three);
    ASSERT_EQ(wide.size(), 4u);
    HLOCAL h = nullptr;
    ASSERT_EQ(api.GetArchiveInfo(threeA.c_str(), 0, 0, &h), 0);
    ASSERT_EQ(LocalSize(h), 4 * testenv::kNarrowRecordBytes);  // 1792 bytes (x64), 1712 (x86)
    auto r = static_cast<const HostEntryA*>(h);
    for (int i = 0; i < 3; ++i) {
        // Both kinds of record agree byte for byte over their first 40 bytes. The file names lie
        // further on and differ in character width, so they are compared as strings.
        EXPECT_EQ(memcmp(&r[i], &wide[i], 40), 0) << i;
        EXPECT_EQ(std::string(r[i].filename), "three_pages00" + std::to_string(i) + ".bmp");
        EXPECT_EQ(r[i].path[0], '\0');
        EXPECT_EQ(r[i].crc, 0u);
    }
    // The closing record must be zero throughout, not just in the field that ends a listing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[3]), testenv::kNarrowRecordBytes),
              std::string(testenv::kNarrowRecordBytes, '\0'));
    LocalFree(h);
}

TEST_F(Narrow, SameResultsAsTheWideForms) {
    const std::wstring junk = testenv::Fixture(L"after_junk.pdf");
    // One row drives both the listing and the record query, which must give the same code. Bit 0
    // of flag is refused with -1, while 0x108 is accepted; after_junk.pdf opens with len 100 but
    // gives 2 with len 0.
    struct Case {
        std::wstring path;
        LONG_PTR len;
        unsigned flag;
        int rc;
    } cases[] = {
        {testenv::Fixture(L"no_such_file.pdf"), 0, 0, 6},
        {testenv::Fixture(L"not_a_pdf.txt"), 0, 0, 2},
        {testenv::Fixture(L"empty.pdf"), 0, 0, 2},
        {junk, 0, 0, 2},
        {junk, 100, 0, 0},
        {three, 0, 1, -1},
        {three, 0, 0x108, 0},
    };
    for (const Case& c : cases) {
        const std::string path = testenv::Narrow(c.path);
        HLOCAL h = kUntouched;
        int rc = api.GetArchiveInfo(path.c_str(), c.len, c.flag, &h);
        EXPECT_EQ(rc, c.rc) << path;
        if (rc == 0) {
            EXPECT_EQ(LocalSize(h), 4 * sizeof(HostEntryA));
            LocalFree(h);
        } else {
            // A failed listing sets the handle to null, whereas a failed page request leaves it as
            // it was.
            EXPECT_EQ(h, nullptr) << path;
        }
        HostEntryA info;
        memset(&info, 0x5A, sizeof info);
        HostEntryA before = info;
        // Takes the name between the last backslash and the last dot: after_junk.pdf gives
        // after_junk001.bmp, its second page.
        const std::string member = testenv::Narrow(c.path.substr(c.path.rfind(L'\\') + 1, c.path.rfind(L'.') - c.path.rfind(L'\\') - 1)) + "001.bmp";
        rc = api.GetFileInfo(path.c_str(), c.len, member.c_str(), c.flag, &info);
        EXPECT_EQ(rc, c.rc) << path << " " << member;
        if (rc == 0) {
            EXPECT_EQ(info.position, 1u);
            EXPECT_EQ(std::string(info.filename), member);
        } else {
            EXPECT_EQ(memcmp(&info, &before, sizeof info), 0) << "record written on failure";
        }
    }
}

TEST_F(Narrow, RecordByNameOrByTheHostsPosition) {
    std::vector<HostEntryW> wide = WideListing(three);
    ASSERT_EQ(wide.size(), 4u);
    // The lookup ignores case, and the record carries the listing's spelling, not the caller's.
    for (const char* name : {"three_pages001.bmp", "THREE_PAGES001.bmp"}) {
        HostEntryA info;
        memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(api.GetFileInfo(threeA.c_str(), 0, name, 0, &info), 0) << name;
        EXPECT_EQ(memcmp(&info, &wide[1], 40), 0);
        EXPECT_STREQ(info.filename, "three_pages001.bmp");
        EXPECT_EQ(info.path[0], '\0');
        EXPECT_EQ(info.crc, 0u);
        // These bytes held 0x5A before the call, so zeros prove the module cleared them. Where crc
        // ends the record, two empty strings are compared.
        const size_t tail = offsetof(HostEntryA, crc) + sizeof info.crc;  // padding of the 64-bit record
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info) + tail, sizeof info - tail),
                  std::string(sizeof info - tail, '\0'));
    }
    HostEntryA info;
    memset(&info, 0x5A, sizeof info);
    HostEntryA before = info;
    // Numbering starts at 000, so 003 is one past the last of three pages.
    EXPECT_EQ(api.GetFileInfo(threeA.c_str(), 0, "three_pages003.bmp", 0, &info), -1);
    EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);

    // An empty name: the position the host left in its record.
    for (uint64_t position : {2u, 0u}) {
        HostEntryA byPosition{};
        byPosition.position = position;
        ASSERT_EQ(api.GetFileInfo(threeA.c_str(), 0, "", 0, &byPosition), 0);
        EXPECT_EQ(memcmp(&byPosition, &wide[position], 40), 0);
        EXPECT_EQ(std::string(byPosition.filename), "three_pages00" + std::to_string(position) + ".bmp");
    }
    HostEntryA beyond{};
    // Index 3 is the closing record of the listing, which does not count as a page.
    beyond.position = 3;
    EXPECT_EQ(api.GetFileInfo(threeA.c_str(), 0, "", 0, &beyond), -1);
}

TEST_F(Narrow, JapaneseNamesInShiftJis) {
    testenv::ScratchDir dir;
    const std::wstring wide = dir / (std::wstring(kJapanese) + L".pdf");
    // Member names are formed from the document's file name, so a copy under a Japanese name is
    // enough to get Japanese members.
    ASSERT_TRUE(CopyFileW(three.c_str(), wide.c_str(), FALSE));
    // Makes 932 the thread's code page, matching the 932 passed to testenv::Narrow below.
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    const std::string path = testenv::Narrow(wide, 932);
    HLOCAL h = nullptr;
    ASSERT_EQ(api.GetArchiveInfo(path.c_str(), 0, 0, &h), 0);
    auto r = static_cast<const HostEntryA*>(h);
    for (int i = 0; i < 3; ++i) {
        std::string expected = testenv::Narrow(std::wstring(kJapanese) + L"00" + std::to_wstring(i) + L".bmp", 932);
        EXPECT_EQ(std::string(r[i].filename), expected) << i;
        EXPECT_EQ(strlen(r[i].filename), 11u);  // two double-byte characters and "00i.bmp"
    }
    // Copied out first, because r points into the block that is freed next.
    const std::string member = r[2].filename;
    LocalFree(h);

    HostEntryA info{};
    ASSERT_EQ(api.GetFileInfo(path.c_str(), 0, member.c_str(), 0, &info), 0);
    EXPECT_EQ(info.position, 2u);
    testenv::ScratchDir out;
    // The temporary string lives until the call has returned, so the pointer stays good
    // throughout.
    ASSERT_EQ(api.GetFile(path.c_str(), 2, const_cast<char*>(testenv::Narrow(out.path(), 932).c_str()), 0, nullptr, 0), 0);
    EXPECT_TRUE(testenv::FileExists(out / (std::wstring(kJapanese) + L"002.bmp")));
}

TEST_F(Narrow, ImageIntoMemoryOrAWidenedFolder) {
    HLOCAL image = nullptr;
    ASSERT_EQ(api.GetFile(threeA.c_str(), 1, reinterpret_cast<LPSTR>(&image), 0x100, nullptr, 0), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(memcmp(image, "BM", 2), 0);
    // Kept for comparison with the same page written to a folder below.
    std::string inMemory(static_cast<const char*>(image), LocalSize(image));
    LocalFree(image);
    HLOCAL untouched = kUntouched;
    EXPECT_EQ(api.GetFile(testenv::Narrow(testenv::Fixture(L"not_a_pdf.txt")).c_str(), 0,
                          reinterpret_cast<LPSTR>(&untouched), 0x100, nullptr, 0), 2);
    EXPECT_EQ(untouched, kUntouched);

    // Bit 8 clear (flag 0, or 0x200): dest is a folder name in the thread's code page.
    testenv::ScratchDir parent;
    const std::wstring folder = parent / (std::wstring(kJapanese) + L"\u51fa\u529b");  // "資料出力"
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    std::string folderA = testenv::Narrow(folder, 932);
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &folderA[0], 0, nullptr, 0), 0);
    EXPECT_EQ(api.GetFile(threeA.c_str(), 2, &folderA[0], 0x200, nullptr, 0), 0);
    std::vector<unsigned char> written = testenv::ReadFileBytes(folder + L"\\three_pages001.bmp");
    EXPECT_EQ(std::string(written.begin(), written.end()), inMemory);
    EXPECT_TRUE(testenv::FileExists(folder + L"\\three_pages002.bmp"));
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &folderA[0], 0, nullptr, 0), 9) << "never over an existing file";
    // The file exists, yet the answer is -1 and not 9: the flag is refused before the destination
    // matters.
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &folderA[0], 1, nullptr, 0), -1);
}

// A folder that is not there, named in the thread's code page, is made with
// every missing level. A name the code page lacks reaches the module as its
// substitute character, which names no folder that can be made: 9, nothing made.
TEST_F(Narrow, AFolderThatIsNotThereIsMadeAsTheCodePageNamesIt) {
    testenv::ScratchDir parent;
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    const std::wstring folder = parent / (std::wstring(kJapanese) + L"\\\u51fa\u529b");  // "資料\出力"
    std::string folderA = testenv::Narrow(folder, 932);
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &folderA[0], 0, nullptr, 0), 0);
    EXPECT_TRUE(testenv::FileExists(folder + L"\\three_pages001.bmp"));
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &folderA[0], 0, nullptr, 0), 9) << "never over an existing file";

    const std::wstring korean = parent / L"new\\\ud55c";  // Hangul: not in code page 932
    std::string koreanA = testenv::Narrow(korean, 932);
    // Without a substitute character in the name the rest of the test would prove nothing.
    ASSERT_NE(koreanA.find('?'), std::string::npos);
    EXPECT_EQ(api.GetFile(threeA.c_str(), 1, &koreanA[0], 0, nullptr, 0), 9);
    // Even the level that could have been made, new, must not be left behind.
    EXPECT_FALSE(testenv::FileExists(parent / L"new"));
}

TEST_F(Narrow, StringsTooLongToWiden) {
    // 300 characters: more than the 260 a path may have.
    const std::string longPath = "C:\\" + std::string(293, 'x') + ".pdf";
    HLOCAL h = kUntouched;
    // Flag 1 gives -1 although the path is too long as well, so the flag is judged first.
    EXPECT_EQ(api.GetArchiveInfo(longPath.c_str(), 0, 1, &h), -1);
    EXPECT_EQ(h, nullptr);
    // Set again because the call before cleared it.
    h = kUntouched;
    EXPECT_EQ(api.GetArchiveInfo(longPath.c_str(), 0, 0, &h), 6);
    EXPECT_EQ(h, nullptr);
    HostEntryA info;
    memset(&info, 0x5A, sizeof info);
    HostEntryA before = info;
    EXPECT_EQ(api.GetFileInfo(longPath.c_str(), 0, "x000.bmp", 0, &info), 6);
    // The document is fine here; an overlong member name just matches no page, hence -1 and not 6.
    EXPECT_EQ(api.GetFileInfo(threeA.c_str(), 0, std::string(300, 'n').c_str(), 0, &info), -1);
    EXPECT_EQ(memcmp(&info, &before, sizeof info), 0);
    HLOCAL image = kUntouched;
    EXPECT_EQ(api.GetFile(longPath.c_str(), 0, reinterpret_cast<LPSTR>(&image), 0x100, nullptr, 0), 6);
    EXPECT_EQ(image, kUntouched);
    // A destination folder that cannot be named: nothing can be written.
    std::string longFolder = "C:\\" + std::string(297, 'q');
    // 3 + 297 = 300 characters again, this time as the destination: 9, the code for a page that
    // cannot be written, and not 6, which is about the document.
    EXPECT_EQ(api.GetFile(threeA.c_str(), 0, &longFolder[0], 0, nullptr, 0), 9);
}

}  // namespace
