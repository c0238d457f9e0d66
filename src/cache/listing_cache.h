// The listing cache: member lists of up to 16 recently listed files, found
// again newest first. It owns what it holds and hands out copies only.
#pragma once
#include <windows.h>
#include "plugin/archive_entry.h"
#include "win/handles.h"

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

    // The listing passes to the cache.
    void Insert(const wchar_t* sourcePath, ArchiveEntryW* listing);
    // Exactly one of listingCopy and entry is given. -1 not cached, 0 found,
    // 2 cached but no member matches entry, 4 no memory for the copy.
    int Find(const wchar_t* sourcePath, HLOCAL* listingCopy, ArchiveEntryW* entry);
    void Clear();

private:
    win::CriticalSection lock;
    CacheSlot slots[kSlots];
    int nextSlot = 0;
};

// The module's one cache, constructed before DllMain's first call and destroyed after its last.
ListingCache& TheListingCache();
