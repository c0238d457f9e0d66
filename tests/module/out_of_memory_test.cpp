// A page whose image does not fit in the memory left: 4 (out of memory) in
// both modes, never 2, with the host's handle untouched. CTest runs this
// program with its address space limited to 3 GB (and says so in
// MORVANE_ADDRESS_LIMIT), so that no block as large as the page can be had
// while the rest of the work has room.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

}  // namespace
