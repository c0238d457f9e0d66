// A host that loads the module for each use and unloads it afterwards: the
// process must not grow with the number of such uses, in either mode, and
// each unload leaves no copy and no handle behind (fast mode's kept documents
// are closed with the module).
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
    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    for (const char* fast : {"0", "1"}) {
        SCOPED_TRACE(std::string("fast=") + fast);
        const std::string ini = std::string("[UserSetting]\r\ndpi=20\r\nfast=") + fast + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        constexpr int kWarmUp = 20, kCycles = 200;
        size_t atWarmUp = 0;
        size_t handlesAtWarmUp = 0;
        for (int cycle = 1; cycle <= kCycles; ++cycle) {
            ASSERT_NO_FATAL_FAILURE(OneUse(document)) << "cycle " << cycle;
            ASSERT_TRUE(testenv::WorkingFiles().empty()) << "a copy stayed after unload, cycle " << cycle;
            if (cycle == kWarmUp) {
                atWarmUp = testenv::CommittedPrivateBytes();
                handlesAtWarmUp = testenv::HandleCount();
            }
        }
        const size_t atEnd = testenv::CommittedPrivateBytes();
        printf("fast=%s: committed private memory: %zu bytes after %d uses, %zu after %d\n", fast, atWarmUp, kWarmUp,
               atEnd, kCycles);
        RecordProperty(std::string("bytes_after_warm_up_fast") + fast, std::to_string(atWarmUp));
        RecordProperty(std::string("bytes_at_end_fast") + fast, std::to_string(atEnd));
        EXPECT_LE(atEnd, atWarmUp + 1024 * 1024) << "grew by " << (atEnd - atWarmUp) << " bytes";
        EXPECT_EQ(testenv::HandleCount(), handlesAtWarmUp);
    }
}

}  // namespace
