// Damaged and hostile documents through every entry point: only designed result
// codes, well-formed images when one is handed back, and no working copy left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

// Puts the PDF documents of one fixture folder through the support query, the listing, the record
// query and page extraction, and judges result codes, output handles and leftover files after
// each. The listing comes before extraction because its record count picks the second page to ask
// for. An image that comes back goes to a checker that compares its header with the size of its
// block. One module instance serves the whole suite; at the end the test unloads it itself to see
// the working folder go.
std::vector<std::wstring> Corpus() {
    std::vector<std::wstring> files;
    WIN32_FIND_DATAW fd;
    std::wstring dir = testenv::Fixture(L"malformed");
    HANDLE h = FindFirstFileW((dir + L"\\*.pdf").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return files;
    do files.push_back(dir + L"\\" + fd.cFileName);
    while (FindNextFileW(h, &fd));
    FindClose(h);
    std::sort(files.begin(), files.end());
    return files;
}

// Checks an image handed back in memory: a whole BMP whose header agrees with its block.
void ExpectWellFormedImage(HLOCAL image, const std::string& where) {
    auto bytes = static_cast<const unsigned char*>(image);
    SIZE_T size = LocalSize(image);
    // 58 is the smallest whole image: 54 header bytes and one row of one pixel, 3 bytes padded to
    // 4. The check also keeps the reads below inside the block.
    ASSERT_GE(size, 58u) << where;
    EXPECT_EQ(bytes[0], 'B') << where;
    EXPECT_EQ(bytes[1], 'M') << where;
    uint32_t bfSize;
    int32_t width, height;
    // Copied out because offsets 2, 18 and 22 are not multiples of 4.
    memcpy(&bfSize, bytes + 2, 4);
    memcpy(&width, bytes + 18, 4);
    memcpy(&height, bytes + 22, 4);
    EXPECT_EQ(bfSize, size) << where;
    EXPECT_GE(width, 1) << where;
    // A negative height marks rows stored from the top down.
    EXPECT_LE(height, -1) << where;
    // For width 5 and height -2 a row takes (15 + 3) & ~3 = 16 bytes, so the block must have 54 +
    // 32 = 86. The height is widened before it is negated, since the lowest int32_t has no
    // positive counterpart.
    EXPECT_EQ(size, 54 + ((3ull * width + 3) & ~3ull) * static_cast<uint64_t>(-static_cast<int64_t>(height)))
        << where;
}

class Malformed : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    // Normally a second unload, after the test's own; it matters when an assertion ends the test
    // early.
    static void TearDownTestSuite() { api.Unload(); }
    static PluginApi api;
};
PluginApi Malformed::api;

TEST_F(Malformed, EveryEntryPointGivesADesignedCode) {
    ASSERT_TRUE(api.IsSupportedW && api.GetArchiveInfoW && api.GetFileInfoW && api.GetFileW);
    const std::vector<std::wstring> corpus = Corpus();
    ASSERT_GE(corpus.size(), 300u) << "fixture corpus missing";
    const std::set<int> listingCodes = {0, -1, 2, 4, 6};
    testenv::ScratchDir out;
    int listed = 0;

    for (const std::wstring& file : corpus) {
        const std::string name = testenv::Narrow(file.substr(file.find_last_of(L'\\') + 1));
        std::vector<unsigned char> head = testenv::ReadFileBytes(file);
        // Gives the query 2048 bytes whatever the file's size: longer files are cut, shorter ones
        // filled with zeros.
        head.resize(2048, 0);
        int supported = api.IsSupportedW(file.c_str(), head.data());
        EXPECT_TRUE(supported == 0 || supported == 1) << name;

        // Starts as a junk value, so that finding null after a failure proves the module cleared
        // it.
        HLOCAL listing = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x1234));
        int rc = api.GetArchiveInfoW(file.c_str(), 0, 0, &listing);
        EXPECT_TRUE(listingCodes.count(rc)) << name << " GetArchiveInfoW " << rc;
        size_t members = 0;
        if (rc == 0) {
            ++listed;
            ASSERT_NE(listing, nullptr) << name;
            auto records = static_cast<const HostEntryW*>(listing);
            while (records[members].method[0]) ++members;
            // The block must end right after the closing record: three pages make four records.
            EXPECT_EQ(LocalSize(listing), (members + 1) * sizeof(HostEntryW)) << name;
            EXPECT_GE(members, 1u) << name;
            LocalFree(listing);
        } else {
            EXPECT_EQ(listing, nullptr) << name;
        }

        HostEntryW info{};
        info.position = 0;
        rc = api.GetFileInfoW(file.c_str(), 0, L"", 0, &info);
        EXPECT_TRUE(listingCodes.count(rc)) << name << " GetFileInfoW " << rc;

        // Extraction of the first page and of one past the listed ones, to memory and to a folder.
        for (LONG_PTR page : {LONG_PTR(0), static_cast<LONG_PTR>(members)}) {
            // With three pages listed the rounds ask for pages 0 and 3; after a failed listing
            // both ask for page 0.
            HLOCAL image = nullptr;
            rc = api.GetFileW(file.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            EXPECT_TRUE(rc == 0 || rc == 2 || rc == 4 || rc == -1) << name << " GetFileW memory " << rc;
            if (rc == 0) {
                ASSERT_NE(image, nullptr) << name;
                ExpectWellFormedImage(image, name);
                LocalFree(image);
            } else {
                EXPECT_EQ(image, nullptr) << name;
            }
        }
        rc = api.GetFileW(file.c_str(), 0, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0);
        EXPECT_TRUE(rc == 0 || rc == 2 || rc == 4 || rc == -1 || rc == 9) << name << " GetFileW folder " << rc;

        // Looked at inside the loop, so that a leftover is first reported under the document that
        // caused it.
        for (const std::wstring& left : testenv::WorkingFiles())
            ADD_FAILURE() << name << ": working file left behind: " << testenv::Narrow(left);
    }
    // Keeps a module that refuses the whole corpus from passing.
    EXPECT_GT(listed, 0) << "no variant could be listed at all";

    // A good document listed last leaves the working folder empty, and the
    // module's unload removes it.
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(testenv::Fixture(L"three_pages.pdf").c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    EXPECT_TRUE(testenv::WorkingFiles().empty());
    api.Unload();
    EXPECT_FALSE(testenv::FileExists(testenv::PrivateTemp() + L"\\morvane"));
}

}  // namespace
