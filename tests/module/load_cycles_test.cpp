// A host that loads the module for each use and unloads it afterwards: the
// process must not grow with the number of such uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/plugin_api.h"
#include "support/process_memory.h"
#include "support/test_env.h"

namespace {

// One use: load, list a document, take one page into memory, unload.
void OneUse(const std::wstring& document) {
    PluginApi api;
    ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    HLOCAL image = nullptr;
    ASSERT_EQ(api.GetFileW(document.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
    LocalFree(image);
    api.Unload();
}

TEST(LoadCycles, CommittedMemoryStaysFlatOverTwoHundredUses) {
    const std::string ini = "[UserSetting]\r\ndpi=20\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    constexpr int kWarmUp = 20, kCycles = 200;
    size_t atWarmUp = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        ASSERT_NO_FATAL_FAILURE(OneUse(document)) << "cycle " << cycle;
        if (cycle == kWarmUp) atWarmUp = testenv::CommittedPrivateBytes();
    }
    const size_t atEnd = testenv::CommittedPrivateBytes();
    printf("committed private memory: %zu bytes after %d uses, %zu after %d\n", atWarmUp, kWarmUp, atEnd, kCycles);
    RecordProperty("bytes_after_warm_up", std::to_string(atWarmUp));
    RecordProperty("bytes_at_end", std::to_string(atEnd));
    EXPECT_LE(atEnd, atWarmUp + 1024 * 1024) << "grew by " << (atEnd - atWarmUp) << " bytes";
}

}  // namespace
