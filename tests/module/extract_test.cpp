// Extraction through the built module: one page's BMP image into memory or as
// a new file in a folder, the cached listing serving it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

HLOCAL const kUntouched = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000));

struct BmpSize {
    int32_t width = 0, height = 0;
};

BmpSize SizeOf(const void* image) {
    BmpSize s;
    memcpy(&s.width, static_cast<const char*>(image) + 18, 4);
    memcpy(&s.height, static_cast<const char*>(image) + 22, 4);
    return s;
}

class Extract : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // dpi 300: one pixel per point.
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        EXPECT_TRUE(testenv::FilesIn(testenv::PrivateTemp() + L"\\morvane").empty()) << "working copy left behind";
    }

    static std::string ToMemory(const std::wstring& path, LONG_PTR len, int* rc) {
        HLOCAL image = kUntouched;
        *rc = api.GetFileW(path.c_str(), len, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        if (*rc != 0) {
            EXPECT_EQ(image, kUntouched) << "the host's handle changed on failure";
            return std::string();
        }
        std::string bytes(static_cast<const char*>(image), LocalSize(image));
        LocalFree(image);
        return bytes;
    }
    static void List(const std::wstring& path, LONG_PTR len = 0) {
        HLOCAL h = nullptr;
        ASSERT_EQ(api.GetArchiveInfoW(path.c_str(), len, 0, &h), 0);
        LocalFree(h);
    }
    static PluginApi api;
    const std::wstring sizes = testenv::Fixture(L"sizes.pdf");  // pages 200x100, 300x150, 400x200
};
PluginApi Extract::api;

TEST_F(Extract, PageImageIntoMemory) {
    const BmpSize expected[] = {{200, -100}, {300, -150}, {400, -200}};
    for (LONG_PTR len : {1, 0, 2}) {
        int rc = -99;
        std::string image = ToMemory(sizes, len, &rc);
        ASSERT_EQ(rc, 0) << len;
        ASSERT_GE(image.size(), 54u);
        EXPECT_EQ(image.substr(0, 2), "BM");
        uint32_t bfSize;
        memcpy(&bfSize, image.data() + 2, 4);
        EXPECT_EQ(bfSize, image.size());
        BmpSize size = SizeOf(image.data());
        EXPECT_EQ(size.width, expected[len].width) << "image of page " << len + 1;
        EXPECT_EQ(size.height, expected[len].height) << "image of page " << len + 1;
    }
}

TEST_F(Extract, PageImageIntoAFolderNamedByTheMember) {
    testenv::ScratchDir out;
    ASSERT_EQ(api.GetFileW(sizes.c_str(), 1, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 0);
    ASSERT_EQ(testenv::FilesIn(out.path()), std::vector<std::wstring>{L"sizes001.bmp"});
    int rc = -99;
    std::vector<unsigned char> written = testenv::ReadFileBytes(out / L"sizes001.bmp");
    std::string inMemory = ToMemory(sizes, 1, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(std::string(written.begin(), written.end()), inMemory);

    // Never over an existing file: 9, and the file as it was.
    ASSERT_TRUE(testenv::WriteFileBytes(out / L"sizes001.bmp", "mine", 4));
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 1, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 9);
    EXPECT_EQ(testenv::ReadFileBytes(out / L"sizes001.bmp"), (std::vector<unsigned char>{'m', 'i', 'n', 'e'}));
    // A trailing backslash is joined as well; a folder that is not there gets nothing.
    std::wstring slash = out.path() + L"\\";
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 2, const_cast<LPWSTR>(slash.c_str()), 0, nullptr, 0), 0);
    std::wstring missing = out / L"no such folder";
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 0, const_cast<LPWSTR>(missing.c_str()), 0, nullptr, 0), 9);
    EXPECT_EQ(testenv::FilesIn(out.path()), (std::vector<std::wstring>{L"sizes001.bmp", L"sizes002.bmp"}));
}

TEST_F(Extract, JoinedPathTooLongIsAWriteError) {
    testenv::ScratchDir out;
    // A folder of 247 characters: with "\\sizes000.bmp" the path needs 261.
    std::wstring deep = out.path();
    while (deep.size() < 247) {
        size_t room = 247 - deep.size() - 1;
        size_t take = room > 100 ? std::min<size_t>(100, room - 2) : room;
        deep += L"\\" + std::wstring(take, L'f');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << deep.size();
    }
    ASSERT_EQ(deep.size(), 247u);
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 0, const_cast<LPWSTR>(deep.c_str()), 0, nullptr, 0), 9);
    EXPECT_TRUE(testenv::FilesIn(deep).empty());
}

TEST_F(Extract, PageAfterTheLastDependsOnWhetherTheFileWasListed) {
    List(sizes);
    int rc = -99;
    ToMemory(sizes, 3, &rc);
    EXPECT_EQ(rc, 2) << "right after a listing";
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    ToMemory(three, 3, &rc);
    EXPECT_EQ(rc, -1) << "on a file not listed before";
    ToMemory(three, 3, &rc);
    EXPECT_EQ(rc, 2) << "that extraction left its listing cached";
    // len is as wide as a pointer: all 64 (or, in a 32-bit host, all 32) bits are the position.
#ifdef _WIN64
    const LONG_PTR beyondAll[] = {LONG_PTR(-1), LONG_PTR(0x100000000ll), LONG_PTR(0x80000000ll)};
#else
    const LONG_PTR beyondAll[] = {LONG_PTR(-1), LONG_PTR(0x80000000ul), LONG_PTR(0x7FFFFFFF)};
#endif
    for (LONG_PTR beyond : beyondAll) {
        ToMemory(three, beyond, &rc);
        EXPECT_EQ(rc, 2) << "all bits of len are the position: " << beyond;
    }
}

TEST_F(Extract, OneListingServesEveryPage) {
    // The header of after_junk.pdf stands at offset 100. Extraction reads the
    // header at 0, so only the listing made with len 100 can serve it.
    const std::wstring junk = testenv::Fixture(L"after_junk.pdf");
    int rc = -99;
    ToMemory(junk, 0, &rc);
    EXPECT_EQ(rc, 2) << "listed afresh from offset 0";
    List(junk, 100);
    testenv::ScratchDir out;
    for (LONG_PTR page = 0; page < 3; ++page) {
        std::string image = ToMemory(junk, page, &rc);
        EXPECT_EQ(rc, 0) << page;
        EXPECT_EQ(image.substr(0, 2), "BM");
        EXPECT_EQ(api.GetFileW(junk.c_str(), page, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 0);
    }
    EXPECT_EQ(testenv::FilesIn(out.path()).size(), 3u);
}

TEST_F(Extract, FailuresLeaveNothingBehind) {
    testenv::ScratchDir out;
    struct Case {
        std::wstring path;
        int rc;
    } cases[] = {
        {testenv::Fixture(L"no_such_file.pdf"), 6},
        {testenv::Fixture(L"not_a_pdf.txt"), 2},
        {testenv::Fixture(L"empty.pdf"), 2},
        {testenv::Fixture(L"no_pages.pdf"), 2},
    };
    for (const Case& c : cases) {
        int rc = -99;
        ToMemory(c.path, 0, &rc);
        EXPECT_EQ(rc, c.rc) << testenv::Narrow(c.path);
        EXPECT_EQ(api.GetFileW(c.path.c_str(), 0, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), c.rc);
    }
    EXPECT_TRUE(testenv::FilesIn(out.path()).empty());
}

// A folder on a small file system that is already full, set up by the test
// set-up (MORVANE_FULL_DISK) where it may mount one.
TEST_F(Extract, WriteThatFailsLeavesNoFileAndIsAnError) {
    const std::wstring dir = testenv::MountedFolder(L"MORVANE_FULL_DISK");
    if (dir.empty()) GTEST_SKIP() << "no small file system to fill (MORVANE_FULL_DISK; the test set-up mounts one when run as root)";
    const std::wstring probe = dir + L"\\small.bin";
    if (!testenv::WriteFileBytes(probe, "x", 1)) GTEST_SKIP() << "cannot write into " << testenv::Narrow(dir);
    DeleteFileW(probe.c_str());

    // Fill it up to a few kilobytes of room: too little for any page image here.
    std::vector<char> block(4096, 'f');
    for (int i = 0; i < 64; ++i)
        if (!testenv::WriteFileBytes(dir + L"\\fill" + std::to_wstring(i), block.data(), block.size())) break;
    std::vector<std::wstring> before = testenv::FilesIn(dir);

    const std::wstring three = testenv::Fixture(L"three_pages.pdf");  // 612x792 pixels, about 1.4 MB
    EXPECT_EQ(api.GetFileW(three.c_str(), 0, const_cast<LPWSTR>(dir.c_str()), 0, nullptr, 0), 9);
    EXPECT_FALSE(testenv::FileExists(dir + L"\\three_pages000.bmp")) << "a cut-short image was left";
    EXPECT_EQ(testenv::FilesIn(dir), before);

    for (const std::wstring& name : testenv::FilesIn(dir)) DeleteFileW((dir + L"\\" + name).c_str());
}

}  // namespace
