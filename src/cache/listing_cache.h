// The listing cache: member lists of up to 16 recently listed files, found
// again newest first. It owns what it holds and hands out copies only.
#pragma once
#include <windows.h>
#include "pdf/kept_documents.h"
#include "interface/archive_entry.h"
#include "interface/result_codes.h"
#include "win/handles.h"

// A lookup's answer when no listing is cached under the path.
constexpr int kNotCached = -1;

struct CacheSlot {
    ArchiveEntryW* listing = nullptr;   // null marks an empty slot
    wchar_t sourcePath[MAX_PATH] = {};
    ListingOrigin origin;               // fast mode: what the listing was built from
};

class ListingCache {
public:
    static constexpr int kSlots = 16;

    ListingCache() = default;
    ~ListingCache();   // frees what is still held; takes no lock
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    // The listing passes to the cache. Paths are keys as SameName compares them.
    void Insert(const wchar_t* sourcePath, ArchiveEntryW* listing, const ListingOrigin& origin = ListingOrigin());
    // A copy of the whole listing cached under sourcePath, stored at *listingCopy
    // (null when there is no memory for it): kResultSuccess, kResultOutOfMemory,
    // or kNotCached with *listingCopy untouched.
    int FindListing(const wchar_t* sourcePath, HLOCAL* listingCopy);
    // The member that *entry names (member search), copied over *entry:
    // kResultSuccess; kResultNotHandled when the cached listing has no such
    // member, or kNotCached, both with *entry untouched.
    int FindEntry(const wchar_t* sourcePath, ArchiveEntryW* entry);
    void Clear();
    // Fast mode, in place of Clear and a new listing: when the newest listing
    // cached under exactly sourcePath (letter for letter: the member names
    // come from it) has this origin, every other listing is let go, leaving
    // the cache as Clear and the insertion of a new listing would, and the
    // answer is given from it as from a new one: a copy into *listingCopy
    // (kResultSuccess, or kResultOutOfMemory with null there), or the member
    // that *entry names (kResultSuccess, or kResultNotServed with *entry
    // untouched). kNotCached, with nothing changed, when there is no such listing.
    // Whether the newest listing cached under sourcePath is under exactly
    // that spelling and has an origin: KeepOnly may then answer.
    bool MayKeepOnly(const wchar_t* sourcePath);
    int KeepOnly(const wchar_t* sourcePath, const ListingOrigin& origin, HLOCAL* listingCopy, ArchiveEntryW* entry);

private:
    // The newest slot holding sourcePath, or null. Called with lock held.
    const CacheSlot* Lookup(const wchar_t* sourcePath) const;

    win::CriticalSection lock;
    CacheSlot slots[kSlots];
    int nextSlot = 0;
};

// The module's one cache, constructed before DllMain's first call and destroyed after its last.
ListingCache& TheListingCache();
