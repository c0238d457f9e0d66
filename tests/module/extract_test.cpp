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
    // A trailing backslash is joined as well.
    std::wstring slash = out.path() + L"\\";
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 2, const_cast<LPWSTR>(slash.c_str()), 0, nullptr, 0), 0);
    EXPECT_EQ(testenv::FilesIn(out.path()), (std::vector<std::wstring>{L"sizes001.bmp", L"sizes002.bmp"}));
}

// What a folder holds, every level: its files and folders by their paths
// below it, folders with a trailing backslash, sorted.
std::vector<std::wstring> Tree(const std::wstring& folder, const std::wstring& below = L"") {
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\" + below + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            found.push_back(below + name + L"\\");
            std::vector<std::wstring> inner = Tree(folder, below + name + L"\\");
            found.insert(found.end(), inner.begin(), inner.end());
        } else {
            found.push_back(below + name);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
}

// The current folder, moved for the life of this object.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::wstring& folder) {
        GetCurrentDirectoryW(MAX_PATH, before_);
        EXPECT_TRUE(SetCurrentDirectoryW(folder.c_str())) << testenv::Narrow(folder);
    }
    ~CurrentFolder() { SetCurrentDirectoryW(before_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    wchar_t before_[MAX_PATH] = {};
};

TEST_F(Extract, AFolderThatIsNotThereIsMadeWithEveryLevel) {
    int rc = -99;
    const std::string page = ToMemory(sizes, 0, &rc);
    ASSERT_EQ(rc, 0);
    // Where dest is read from: below the scratch folder, as written (an
    // absolute path), or from the current folder "here" in the scratch folder.
    enum Form { kBelowScratch, kAsWritten, kFromHere };
    struct Case {
        const char* what;
        Form form;
        std::wstring dest;               // "<scratch>" stands for the scratch folder
        std::vector<std::wstring> tree;  // what the scratch folder then holds, "here" aside
    } cases[] = {
        {"one level", kBelowScratch, L"new", {L"new\\", L"new\\sizes000.bmp"}},
        {"three levels", kBelowScratch, L"new\\deeper\\deepest",
         {L"new\\", L"new\\deeper\\", L"new\\deeper\\deepest\\", L"new\\deeper\\deepest\\sizes000.bmp"}},
        {"below a level that is there", kBelowScratch, L"here\\new", {L"here\\new\\", L"here\\new\\sizes000.bmp"}},
        {"a trailing backslash", kBelowScratch, L"new\\deeper\\",
         {L"new\\", L"new\\deeper\\", L"new\\deeper\\sizes000.bmp"}},
        {"forward slashes", kBelowScratch, L"new/deeper/", {L"new\\", L"new\\deeper\\", L"new\\deeper\\sizes000.bmp"}},
        // Outside every ANSI code page at once: Cyrillic, then CJK and Hangul.
        {"names outside the code page", kBelowScratch, L"\u043d\u043e\u0432\u0430\u044f\\\u5c64\ud55c",
         {L"\u043d\u043e\u0432\u0430\u044f\\", L"\u043d\u043e\u0432\u0430\u044f\\\u5c64\ud55c\\",
          L"\u043d\u043e\u0432\u0430\u044f\\\u5c64\ud55c\\sizes000.bmp"}},
        {"the \\\\?\\ form", kAsWritten, L"\\\\?\\<scratch>\\new\\deeper",
         {L"new\\", L"new\\deeper\\", L"new\\deeper\\sizes000.bmp"}},
        {"relative", kFromHere, L"rel\\deeper", {L"here\\rel\\", L"here\\rel\\deeper\\", L"here\\rel\\deeper\\sizes000.bmp"}},
        {"relative, up first", kFromHere, L"..\\up\\deeper", {L"up\\", L"up\\deeper\\", L"up\\deeper\\sizes000.bmp"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::ScratchDir out;
        const std::wstring here = out / L"here";
        ASSERT_TRUE(CreateDirectoryW(here.c_str(), nullptr));
        if (c.form == kBelowScratch) c.dest = out / c.dest;
        const size_t at = c.dest.find(L"<scratch>");
        if (at != std::wstring::npos) c.dest.replace(at, 9, out.path());
        {
            CurrentFolder moved(here);
            EXPECT_EQ(api.GetFileW(sizes.c_str(), 0, &c.dest[0], 0, nullptr, 0), 0);
            // Then the member's file is there, and it is never replaced.
            EXPECT_EQ(api.GetFileW(sizes.c_str(), 0, &c.dest[0], 0, nullptr, 0), 9);
        }
        std::vector<std::wstring> tree = Tree(out.path());
        tree.erase(std::remove(tree.begin(), tree.end(), std::wstring(L"here\\")), tree.end());
        EXPECT_EQ(tree, c.tree);
        std::vector<unsigned char> bytes = testenv::ReadFileBytes(out / c.tree.back());
        EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == page) << "not the page's image";
    }

    // Two levels up: the join may drop the two "..", which would lead the
    // file to the root of the drive. The page goes into the folder named, or
    // nowhere; no folder is made elsewhere.
    testenv::ScratchDir out;
    const std::wstring deeper = out / L"here\\deeper";
    ASSERT_TRUE(CreateDirectoryW((out / L"here").c_str(), nullptr) && CreateDirectoryW(deeper.c_str(), nullptr));
    const std::wstring unique = L"morvane-up-" + std::to_wstring(GetCurrentProcessId());
    std::wstring dest = L"..\\..\\" + unique;
    {
        CurrentFolder moved(deeper);
        rc = api.GetFileW(sizes.c_str(), 0, &dest[0], 0, nullptr, 0);
    }
    const std::wstring atRoot = out.path().substr(0, 2) + L"\\" + unique;
    EXPECT_EQ(GetFileAttributesW(atRoot.c_str()), INVALID_FILE_ATTRIBUTES) << "a folder was made at the drive's root";
    testenv::DeleteTree(atRoot);
    if (rc == 0) {
        EXPECT_EQ(Tree(out.path()), (std::vector<std::wstring>{L"here\\", L"here\\deeper\\", unique + L"\\",
                                                               unique + L"\\sizes000.bmp"}));
    } else {
        EXPECT_EQ(rc, 9);
        EXPECT_EQ(Tree(out.path()), (std::vector<std::wstring>{L"here\\", L"here\\deeper\\"}));
    }
}

// No drive letter from Z: down that names nothing: "Q:" when Q: is free.
std::wstring UnusedDrive() {
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'Z'; letter >= L'D'; --letter)
        if (!(drives & (1u << (letter - L'A')))) return std::wstring(1, letter) + L":";
    return std::wstring();
}

TEST_F(Extract, AFolderThatCannotBeMadeGivesNineAndLeavesNothingMade) {
    testenv::ScratchDir out;
    const char mine[] = "the user's own file";
    ASSERT_TRUE(testenv::WriteFileBytes(out / L"in the way", mine, sizeof mine - 1));
    // Levels of 100 characters up to a folder whose joined path needs 261.
    std::wstring tooLong = out / L"new";
    while (tooLong.size() + 101 < 247) tooLong += L"\\" + std::wstring(100, L'f');
    tooLong += L"\\" + std::wstring(247 - tooLong.size() - 1, L'g');
    ASSERT_EQ(tooLong.size(), 247u);
    struct Case {
        const char* what;
        std::wstring dest;
    } cases[] = {
        {"a file in the way", out / L"in the way\\new\\deeper"},
        {"a file of the folder's name", out / L"in the way"},
        {"a name no folder may have", out / L"new\\bad?name\\deeper"},
        {"a joined path too long", tooLong},
        {"a drive that is not there", UnusedDrive() + L"\\new\\deeper"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.dest[0] == L'\\') continue;  // no free drive letter
        EXPECT_EQ(api.GetFileW(sizes.c_str(), 0, &c.dest[0], 0, nullptr, 0), 9);
        EXPECT_EQ(Tree(out.path()), std::vector<std::wstring>{L"in the way"});
    }
    std::vector<unsigned char> kept = testenv::ReadFileBytes(out / L"in the way");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string(mine, sizeof mine - 1));

    // A page that cannot be delivered makes no folder either.
    std::wstring missing = out / L"never\\made";
    EXPECT_EQ(api.GetFileW(sizes.c_str(), 3, &missing[0], 0, nullptr, 0), 2);  // past the last page
    std::wstring text = testenv::Fixture(L"not_a_pdf.txt");
    EXPECT_EQ(api.GetFileW(text.c_str(), 0, &missing[0], 0, nullptr, 0), 2);
    EXPECT_EQ(Tree(out.path()), std::vector<std::wstring>{L"in the way"});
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
    // Into a folder that is not there: its levels can be made (a folder takes
    // no room there), the image cannot be written; the levels go again.
    std::wstring deeper = dir + L"\\new\\deeper";
    EXPECT_EQ(api.GetFileW(three.c_str(), 0, &deeper[0], 0, nullptr, 0), 9);
    EXPECT_EQ(GetFileAttributesW((dir + L"\\new").c_str()), INVALID_FILE_ATTRIBUTES) << "a folder made was left";
    EXPECT_EQ(testenv::FilesIn(dir), before);

    for (const std::wstring& name : testenv::FilesIn(dir)) DeleteFileW((dir + L"\\" + name).c_str());
}

}  // namespace
