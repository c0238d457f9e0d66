// The suite of a test program about fast mode's kept documents: one private
// copy of the module, loaded for the whole suite at dpi=30, each test ending
// with nothing kept and no working copy left. Reset(fast) switches the mode
// with nothing of the test's documents kept or cached.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace testenv {

class KeptModeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(LoadPrivateModule(api, "[UserSetting]\r\ndpi=30\r\nfast=1\r\n")) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        Reset(0);
        EXPECT_TRUE(WorkingFiles().empty());
    }
    static void UseSettings(int fast) {
        const std::string text = "[UserSetting]\r\ndpi=30\r\nfast=" + std::to_string(fast) + "\r\n";
        ASSERT_TRUE(WriteFileBytes(PrivateSettingsPath(), text.data(), text.size()));
    }
    static void Reset(int fast) {
        UseSettings(0);
        HLOCAL listing = nullptr;  // the ordinary mode closes what was kept; the cache holds this one only
        if (api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
        UseSettings(fast);
    }
    inline static PluginApi api;
};

}  // namespace testenv
