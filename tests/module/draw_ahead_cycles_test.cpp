// A host that frees the module while its worker draws ahead (ahead=1): no
// crash, and once the module is gone no thread of it, no kept copy and no
// block stay; a host that loads it again at once gets a working module.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "host/plugin_api.h"
#include "support/process_memory.h"
#include "support/test_env.h"

namespace {

// Threads of this process.
size_t ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

// Whether the module at path is mapped in this process.
bool Mapped(const std::wstring& path) { return GetModuleHandleW(path.c_str()) != nullptr; }

// Waits up to ms for the module to be unmapped: whether it was.
bool UnmappedWithin(const std::wstring& path, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (Mapped(path)) {
        if (GetTickCount64() > end) return false;
        Sleep(20);
    }
    return true;
}

// The worker unmaps the module with FreeLibraryAndExitThread, so it is still
// ending for a moment after the module is gone: count(), waited for up to ms
// to come back to want, as it then is.
template <class Count>
size_t SettledCount(Count count, size_t want, DWORD ms = 5000) {
    const ULONGLONG end = GetTickCount64() + ms;
    size_t now = count();
    while (now != want && GetTickCount64() <= end) {
        Sleep(20);
        now = count();
    }
    return now;
}

// count() once it has stayed the same for 200 ms (at most ms): what the
// process holds once a worker that was ending has gone.
template <class Count>
size_t SteadyCount(Count count, DWORD ms = 5000) {
    const ULONGLONG end = GetTickCount64() + ms;
    size_t last = count();
    for (;;) {
        Sleep(200);
        const size_t now = count();
        if (now == last || GetTickCount64() > end) return now;
        last = now;
    }
}

// One use: load, list, take a page, and free the module just as the worker
// has begun the next page (after the quiet time).
void OneUse(const std::wstring& module, const std::wstring& document, int page, DWORD pause) {
    PluginApi api;
    ASSERT_TRUE(api.Load(module.c_str())) << GetLastError();
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(document.c_str(), 0, 0, &listing), 0);
    LocalFree(listing);
    HLOCAL image = nullptr;
    ASSERT_EQ(api.GetFileW(document.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
    ASSERT_GT(LocalSize(image), 54u);
    LocalFree(image);
    Sleep(pause);
    api.Unload();
}

TEST(DrawAheadCycles, TwoHundredUnloadsWhileTheWorkerDraws) {
    const std::wstring module = testenv::PrivateModuleCopy();
    const std::wstring document = testenv::Fixture(L"sizes.pdf");  // large pages: the worker draws a while
    const std::string ini = "[UserSetting]\r\ndpi=300\r\nfast=1\r\nahead=1\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));

    // Before any use: what the process has without the module.
    ASSERT_FALSE(Mapped(module));
    ASSERT_NO_FATAL_FAILURE(OneUse(module, document, 0, 45));
    ASSERT_TRUE(UnmappedWithin(module, 10000)) << "the worker kept the module";
    const size_t threads = SteadyCount(ThreadCount);
    const size_t handles = SteadyCount(testenv::HandleCount);
    const size_t committed = testenv::CommittedPrivateBytes();

    constexpr int kCycles = 200;
    int unloadsSeen = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        // Freed as the worker starts, a little later, or at once: loaded again
        // at once, and every 20th time left until the module has gone.
        ASSERT_NO_FATAL_FAILURE(OneUse(module, document, cycle % 3, 40 + cycle % 4 * 5)) << "cycle " << cycle;
        if (cycle % 20 == 0) {
            ASSERT_TRUE(UnmappedWithin(module, 10000)) << "the worker kept the module, cycle " << cycle;
            ++unloadsSeen;
            EXPECT_TRUE(testenv::WorkingFiles().empty()) << "a kept copy stayed after unload, cycle " << cycle;
            EXPECT_EQ(SettledCount(ThreadCount, threads), threads) << "cycle " << cycle;
        }
    }
    ASSERT_TRUE(UnmappedWithin(module, 10000));
    EXPECT_TRUE(testenv::WorkingFiles().empty());
    EXPECT_EQ(SettledCount(ThreadCount, threads), threads);
    EXPECT_EQ(SettledCount(testenv::HandleCount, handles), handles);
    const size_t atEnd = testenv::CommittedPrivateBytes();
    printf("%d unloads seen; committed private memory %zu bytes after the first use, %zu after %d\n", unloadsSeen,
           committed, atEnd, kCycles);
    // A page image of sizes.pdf at 300 dpi is several MB: one left is seen.
    EXPECT_LE(atEnd, committed + 1024 * 1024) << "grew by " << (atEnd - committed) << " bytes";
}

// Freed and loaded again at once, while the worker draws: the module works
// as before, with the same images.
TEST(DrawAheadCycles, LoadedAgainAtOnceItWorks) {
    const std::wstring module = testenv::PrivateModuleCopy();
    const std::wstring document = testenv::Fixture(L"three_pages.pdf");
    const std::string ini = "[UserSetting]\r\ndpi=60\r\nfast=1\r\nahead=1\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
    std::string pages[3];
    for (int round = 0; round < 5; ++round) {
        for (int page = 0; page < 3; ++page) {
            PluginApi api;
            ASSERT_TRUE(api.Load(module.c_str())) << GetLastError();
            HLOCAL image = nullptr;
            ASSERT_EQ(api.GetFileW(document.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
            std::string bytes(static_cast<const char*>(image), LocalSize(image));
            LocalFree(image);
            if (round == 0) pages[page] = bytes;
            EXPECT_EQ(bytes, pages[page]) << "round " << round << " page " << page;
            Sleep(45);
            api.Unload();
        }
    }
    EXPECT_TRUE(UnmappedWithin(module, 10000));
    EXPECT_TRUE(testenv::WorkingFiles().empty());
}

}  // namespace
