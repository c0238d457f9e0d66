// When the engine starts: on the first request that needs a document, never
// while the loader runs the module's entry.
#include <gtest/gtest.h>

#include "host/plugin_api.h"
#include "support/test_env.h"
#include "interface/module_file.h"

using namespace morvane;

namespace {

// The engine brings in the graphics library when it starts; nothing else in
// this program does.
bool EngineStarted() { return GetModuleHandleW(L"gdiplus.dll") != nullptr; }

TEST(EngineStart, NotAtLoadButOnTheFirstRequestThatOpensADocument) {
    ASSERT_FALSE(EngineStarted()) << "the test program itself loaded the graphics library";
    ASSERT_EQ(GetModuleHandleW(kEngineFileName), nullptr);

    // Still, the engine is bound at load: where its engine cannot be found (only
    // the module's own folder and the system's are searched), the module does
    // not load at all.
    testenv::ScratchDir folder;
    const std::wstring lone = folder / kModuleFileName;
    ASSERT_TRUE(testenv::CopyModuleTo(lone));
    HMODULE alone = LoadLibraryExW(lone.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_EQ(alone, nullptr) << "loaded without the engine";
    if (alone) FreeLibrary(alone);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    PluginApi api;
    ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
    EXPECT_FALSE(EngineStarted()) << "started from the module entry";

    // Requests that open no document leave it alone.
    wchar_t info[64];
    EXPECT_GT(api.GetPluginInfoW(0, info, 64), 0);
    HLOCAL untouched = nullptr;
    EXPECT_EQ(api.GetArchiveInfoW(L"x", 0, 1, &untouched), -1);
    EXPECT_FALSE(EngineStarted());

    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    const std::string head = "%PDF-1.7";
    EXPECT_EQ(api.IsSupportedW(document.c_str(), const_cast<char*>(head.c_str())), 1);
    EXPECT_TRUE(EngineStarted());
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    api.Unload();

    // Loaded again, it serves as before.
    ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
    listing = nullptr;
    EXPECT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    api.Unload();
}

}  // namespace
