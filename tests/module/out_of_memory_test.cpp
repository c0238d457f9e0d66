// A page whose image does not fit in the memory left: 4 (out of memory) in
// both modes, never 2, with the host's handle untouched. CTest runs this
// program with its address space limited to 3 GB (and says so in
// MORVANE_ADDRESS_LIMIT), so that no block as large as the page can be had
// while the rest of the work has room.
//
// A host that has reserved every free range of its address space: every
// request that needs new memory gives 4 as well, never 6 (file read error) or
// 2 (no such page).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

constexpr unsigned kDpi = 11000;  // a4_one_page.pdf: an image of about 2 GB

TEST(OutOfMemory, APageWithoutRoomForItsImageGivesFourInBothModes) {
    wchar_t limit[16];
    if (!GetEnvironmentVariableW(L"MORVANE_ADDRESS_LIMIT", limit, 16)) GTEST_SKIP() << "run by CTest, under a limit";
    const std::wstring document = testenv::Fixture(L"a4_one_page.pdf");
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=" + std::to_string(kDpi) + "\r\n"));
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast ? "fast" : "ordinary");
        std::string settings = "[UserSetting]\r\ndpi=" + std::to_string(kDpi) + "\r\nfast=" + std::to_string(fast) + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), settings.data(), settings.size()));
        HostEntryW record{};
        ASSERT_EQ(api.GetFileInfoW(document.c_str(), 0, L"a4_one_page000.bmp", 0, &record), 0);
        ASSERT_GT(record.filesize, 2000000000u) << "the page must not fit in what the limit leaves";
        HLOCAL image = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000));
        int rc = api.GetFileW(document.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        EXPECT_EQ(rc, 4);
        EXPECT_EQ(image, reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000)));
        if (rc == 0) LocalFree(image);
    }
    const std::string ordinary = "[UserSetting]\r\ndpi=20\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ordinary.data(), ordinary.size()));
    HLOCAL listing = nullptr;  // an ordinary request closes what fast mode kept
    if (api.GetArchiveInfoW(document.c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    api.Unload();
    EXPECT_TRUE(testenv::WorkingFiles().empty());
}

// Every range of the address space that a reservation can still get,
// reserved for the life of this object (or until Release), as a host that
// has taken it all for itself leaves it. The heaps keep what they hold
// already, so a small block may still be served from them.
class AddressSpaceTaken {
public:
    AddressSpaceTaken() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        blocks_.reserve(1 << 16);
        // Largest first; then single pages, at any start the granularity allows.
        for (SIZE_T size = SIZE_T(1) << 30; size >= system.dwAllocationGranularity; size /= 2)
            while (Take(size)) {
            }
        while (Take(1)) {
        }
    }
    ~AddressSpaceTaken() { Release(); }
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;
    void Release() {
        for (void* block : blocks_) VirtualFree(block, 0, MEM_RELEASE);
        blocks_.clear();
    }
    // Nothing more can be reserved (the state the requests meet).
    static bool NothingLeft() {
        void* block = VirtualAlloc(nullptr, 1, MEM_RESERVE, PAGE_NOACCESS);
        if (block) VirtualFree(block, 0, MEM_RELEASE);
        return block == nullptr;
    }

private:
    bool Take(SIZE_T size) {
        if (blocks_.size() == blocks_.capacity()) return false;  // the list itself may not grow now
        void* block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (block) blocks_.push_back(block);
        return block != nullptr;
    }
    std::vector<void*> blocks_;
};

TEST(OutOfMemory, NoAddressSpaceLeftGivesFourToEveryRequest) {
#ifdef _WIN64
    // Reserving 128 TB of a 64-bit process is beyond what Wine can keep
    // account of: under the limit, what the limit leaves is all there is.
    if (testenv::EnvValue(L"MORVANE_ADDRESS_LIMIT").empty()) GTEST_SKIP() << "run by CTest, under a limit";
#endif
    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    const std::string narrowDocument = testenv::Narrow(document);
    std::vector<unsigned char> head = testenv::ReadFileBytes(document);
    ASSERT_GE(head.size(), 8u);
    head.resize(2048);
    testenv::ScratchDir out;
    std::wstring folder = out.path();

    enum Request { kListing, kNarrowListing, kRecord, kPageToMemory, kPageToFolder, kSupported, kRequests };
    const char* const names[kRequests] = {"listing", "narrow listing", "record", "page into memory",
                                          "page into a folder", "support query"};
    struct Case {
        bool fast;
        bool listedBefore;  // listed (and in fast mode kept) before the address space was taken
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {false, false, {kListing, kNarrowListing, kRecord, kPageToMemory, kPageToFolder, kSupported}},
        {true, false, {kListing, kNarrowListing, kRecord, kPageToMemory, kPageToFolder, kSupported}},
        // The listing is cached: the page needs a new working copy, or in fast
        // mode the kept document's image block.
        {false, true, {kPageToMemory, kPageToFolder}},
        {true, true, {kPageToMemory, kPageToFolder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fast ? "fast" : "ordinary") + (c.listedBefore ? ", listed before" : ""));
        PluginApi api;
        ASSERT_TRUE(testenv::LoadPrivateModule(api, std::string("[UserSetting]\r\nfast=") + (c.fast ? "1" : "0") + "\r\n"));
        if (c.listedBefore) {
            HLOCAL listing = nullptr;
            ASSERT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
            LocalFree(listing);
        }
        std::vector<int> got;
        bool nothingLeft = false;
        {
            // Nothing below allocates on the test's side but the module's
            // answers, which are freed at once.
            got.reserve(c.requests.size());
            AddressSpaceTaken taken;
            nothingLeft = AddressSpaceTaken::NothingLeft();
            for (Request request : c.requests) {
                HLOCAL block = nullptr;
                HostEntryW record{};
                int rc = -99;
                switch (request) {
                case kListing:
                    rc = api.GetArchiveInfoW(document.c_str(), 0, 0, &block);
                    break;
                case kNarrowListing:
                    rc = api.GetArchiveInfo(narrowDocument.c_str(), 0, 0, &block);
                    break;
                case kRecord:
                    rc = api.GetFileInfoW(document.c_str(), 0, L"three_pages001.bmp", 0, &record);
                    break;
                case kPageToMemory:
                    rc = api.GetFileW(document.c_str(), 1, reinterpret_cast<LPWSTR>(&block), 0x100, nullptr, 0);
                    break;
                case kPageToFolder:
                    rc = api.GetFileW(document.c_str(), 2, &folder[0], 0, nullptr, 0);
                    break;
                case kSupported:
                    rc = api.IsSupportedW(document.c_str(), head.data());
                    break;
                case kRequests:
                    break;
                }
                if (block) LocalFree(block);
                got.push_back(rc);
            }
            taken.Release();
        }
        ASSERT_TRUE(nothingLeft) << "some address space was left";
        for (size_t i = 0; i < c.requests.size(); ++i) {
            // The support query answers 1 or 0: with no copy to open, the header decides.
            EXPECT_EQ(got[i], c.requests[i] == kSupported ? 1 : 4) << names[c.requests[i]];
        }
        EXPECT_TRUE(testenv::FilesIn(out.path()).empty()) << "a page was written";

        // With the address space back, the same requests are served.
        HLOCAL image = nullptr;
        EXPECT_EQ(api.GetFileW(document.c_str(), 1, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        if (image) LocalFree(image);
        EXPECT_EQ(api.GetFileW(document.c_str(), 2, &folder[0], 0, nullptr, 0), 0);
        ASSERT_TRUE(DeleteFileW((out / L"three_pages002.bmp").c_str()));
        HLOCAL listing = nullptr;  // an ordinary request closes what fast mode kept
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), "[UserSetting]\r\nfast=0\r\n", 23));
        EXPECT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
        if (listing) LocalFree(listing);
        api.Unload();
        EXPECT_TRUE(testenv::WorkingFiles().empty());
    }
}

}  // namespace
