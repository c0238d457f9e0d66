// The listing cache: member lists of up to 16 recently listed files, found
// again newest first. It owns what it holds and hands out copies only. A plain
// container: when a listing may stand in for a new one is decided above it.
#pragma once
#include <windows.h>
#include "interface/archive_entry.h"
#include "win/handles.h"

// A lookup's answer. Its own type: "not cached" is no answer the host ever
// sees, and is never taken for one.
enum class CacheLookup {
    kHit,            // delivered: the copy made, or the member copied over the key
    kNotCached,      // no listing is cached under the path
    kWithoutMember,  // the cached listing has no such member
    kCopyFailed,     // no memory for the copy
};

struct CacheSlot {
    ArchiveEntryW* listing = nullptr;   // null marks an empty slot
    wchar_t sourcePath[MAX_PATH] = {};
};

class ListingCache {
public:
    static constexpr int kSlots = 16;

    ListingCache() = default;
    ~ListingCache();   // frees what is still held; takes no lock
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    // The listing passes to the cache. Paths are keys as SameName compares them.
    void Insert(const wchar_t* sourcePath, ArchiveEntryW* listing);
    // A copy of the whole listing cached under sourcePath, stored at *listingCopy
    // (null when there is no memory for it): kHit, kCopyFailed, or
    // kNotCached with *listingCopy untouched.
    CacheLookup FindListing(const wchar_t* sourcePath, HLOCAL* listingCopy);
    // The member that *entry names (member search), copied over *entry:
    // kHit; kWithoutMember when the cached listing has no such
    // member, or kNotCached, both with *entry untouched.
    CacheLookup FindEntry(const wchar_t* sourcePath, ArchiveEntryW* entry);
    void Clear();
    // Clear, except that the newest listing cached under sourcePath is handed
    // to the caller (who frees it) instead of freed; null when there is none.
    ArchiveEntryW* ClearHandingOut(const wchar_t* sourcePath);

private:
    // The newest slot holding sourcePath, or null. Called with lock held.
    const CacheSlot* Lookup(const wchar_t* sourcePath) const;

    win::CriticalSection lock;
    CacheSlot slots[kSlots];
    int nextSlot = 0;
};

// The module's one cache, constructed before DllMain's first call and destroyed after its last.
ListingCache& TheListingCache();
