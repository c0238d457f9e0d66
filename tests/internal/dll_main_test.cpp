// The module entry, called directly with every notification.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "cache/listing_cache.h"
#include "interface/result_codes.h"
#include "interface/module.h"

using namespace morvane;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

bool Cached(const wchar_t* path) {
    HLOCAL copy = nullptr;
    CacheLookup rc = TheListingCache().FindListing(path, &copy);
    LocalFree(copy);
    return rc == CacheLookup::kHit;
}

void CacheOneListing(const wchar_t* path) {
    auto* listing = static_cast<ArchiveEntryW*>(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 2 * sizeof(ArchiveEntryW)));
    memcpy(listing[0].method, "pdf", 3);
    TheListingCache().Insert(path, ListingBlock(listing));
}

TEST(DllMain, ReturnsTrueForEveryReasonAndKeepsTheHandle) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
        EXPECT_TRUE(DllMain(self, reason, nullptr)) << reason;
        EXPECT_EQ(g_moduleHandle, self);
    }
}

// Unloaded by the host (reserved null): the cache is emptied. At process exit
// (reserved not null) the entry touches nothing, the cache's lock included,
// which a thread ended by the exit may hold.
TEST(DllMain, DetachEmptiesTheCacheOnlyWhenTheHostUnloads) {
    HINSTANCE self = GetModuleHandleW(nullptr);
    CacheOneListing(L"C:\\kept.pdf");
    EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1)));
    EXPECT_TRUE(Cached(L"C:\\kept.pdf")) << "the exit path went to the cache";
    for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) EXPECT_TRUE(DllMain(self, reason, nullptr));
    EXPECT_TRUE(Cached(L"C:\\kept.pdf"));
    EXPECT_TRUE(DllMain(self, DLL_PROCESS_DETACH, nullptr));
    EXPECT_FALSE(Cached(L"C:\\kept.pdf"));
}

}  // namespace
