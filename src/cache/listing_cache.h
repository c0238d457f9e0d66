// The listing cache: member lists of up to 16 recently listed files, found
// again newest first. It owns what it holds and hands out copies only. A plain
// container: when a listing may stand in for a new one is decided above it.
#pragma once
#include <windows.h>
#include "interface/archive_entry.h"
#include "interface/listing_block.h"
#include "win/handles.h"

namespace morvane {

// A lookup's answer. Its own type: "not cached" is no answer the host ever
// sees, and is never taken for one.
enum class CacheLookup {
    kHit,            // delivered: the copy made, or the member copied over the key
    kNotCached,      // no listing is cached under the path
    kWithoutMember,  // the cached listing has no such member
    kCopyFailed,     // no memory for the copy
    // A listing stands cached whose records were not built (InsertUnbuilt),
    // and it has a member at the position asked for: no answer the host
    // sees, the record is to be built.
    kUnbuilt,
};

struct CacheSlot {
    ListingBlock listing;   // empty for an empty slot, or one that holds a count only
    // With listing null: the member count of a listing that stands here
    // without its records (InsertUnbuilt); -1 marks an empty slot.
    LONGLONG unbuiltMembers = -1;
    wchar_t sourcePath[MAX_PATH] = {};
    bool Empty() const { return !listing && unbuiltMembers < 0; }
};

class ListingCache {
public:
    static constexpr int kSlots = 16;

    ListingCache() = default;
    ~ListingCache();   // frees what is still held; takes no lock
    ListingCache(const ListingCache&) = delete;
    ListingCache& operator=(const ListingCache&) = delete;

    // The listing passes to the cache. Paths are keys as SameName compares them.
    void Insert(const wchar_t* sourcePath, ListingBlock listing);
    // Fast mode, where only one record of a document not cached was built: a
    // listing of memberCount members (positions 0 to memberCount - 1) stands
    // cached under sourcePath as Insert would have put it, in the same turn
    // of the slots, without its records. A position lookup finds a member it
    // has as kUnbuilt and one it lacks as kWithoutMember, as the
    // listing would. A lookup by name or for the whole listing, which
    // empties the cache first and meets such a slot only when another thread
    // put it there meanwhile, takes it for kNotCached.
    void InsertUnbuilt(const wchar_t* sourcePath, LONGLONG memberCount);
    // A copy of the whole listing cached under sourcePath, stored at *listingCopy
    // (null when there is no memory for it): kHit, kCopyFailed, or
    // kNotCached with *listingCopy untouched.
    CacheLookup FindListing(const wchar_t* sourcePath, HLOCAL* listingCopy);
    // The member that *entry names (member search), copied over *entry:
    // kHit; kWithoutMember when the cached listing has no such
    // member, kUnbuilt (above) or kNotCached, all with *entry untouched.
    CacheLookup FindEntry(const wchar_t* sourcePath, ArchiveEntryW* entry);
    void Clear();
    // Clear, except that the newest listing cached under sourcePath is handed
    // to the caller (who frees it) instead of freed; null when there is none.
    ListingBlock ClearHandingOut(const wchar_t* sourcePath);

private:
    // The newest slot holding sourcePath, or null. Called with lock held.
    const CacheSlot* Lookup(const wchar_t* sourcePath) const;

    win::CriticalSection lock;
    CacheSlot slots[kSlots];
    int nextSlot = 0;
};

// The module's one cache, constructed before DllMain's first call and destroyed after its last.
ListingCache& TheListingCache();

}  // namespace morvane
