// The module entry, called directly with every notification.
#include <gtest/gtest.h>
#include <windows.h>

#include "plugin/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

TEST(DllMain, ReturnsTrueForEveryReasonAndKeepsTheHandle) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        EXPECT_TRUE(DllMain(self, reason, nullptr)) << reason;
        EXPECT_EQ(g_moduleHandle, self);
    }
}
