#include "cache/listing_cache.h"

#include <cstring>

namespace {
// Constructed by the module's start-up code before DllMain runs, destroyed after
// the DLL_PROCESS_DETACH call has emptied it.
ListingCache g_listingCache;
}

ListingCache& TheListingCache() { return g_listingCache; }

ListingCache::~ListingCache() {
    for (CacheSlot& slot : slots) {
        if (slot.listing) LocalFree(slot.listing);
        slot.listing = nullptr;
    }
}

void ListingCache::Insert(const wchar_t* sourcePath, ArchiveEntryW* listing) {
    // A path that does not fit a slot is not cached: cut short, it could be
    // found again under another file's name.
    if (lstrlenW(sourcePath) >= MAX_PATH) {
        LocalFree(listing);
        return;
    }
    auto guard = lock.lock();
    CacheSlot& slot = slots[nextSlot];
    if (slot.listing) LocalFree(slot.listing);
    slot.listing = listing;
    lstrcpyW(slot.sourcePath, sourcePath);
    nextSlot = (nextSlot + 1) % kSlots;
}

int ListingCache::Find(const wchar_t* sourcePath, HLOCAL* listingCopy, ArchiveEntryW* entry) {
    auto guard = lock.lock();
    int index = nextSlot == 0 ? kSlots - 1 : nextSlot - 1;
    for (int probes = 0; probes < kSlots; ++probes) {
        const CacheSlot& slot = slots[index];
        if (!slot.listing) return -1;
        if (lstrcmpiW(slot.sourcePath, sourcePath) == 0) {
            if (listingCopy) {
                SIZE_T size = LocalSize(slot.listing);
                HLOCAL copy = LocalAlloc(LMEM_FIXED, size);
                *listingCopy = copy;
                if (!copy) return 4;
                memcpy(copy, slot.listing, size);
                return 0;
            }
            return FindMember(slot.listing, entry) ? 0 : 2;
        }
        index = index == 0 ? kSlots - 1 : index - 1;
    }
    return -1;
}

void ListingCache::Clear() {
    auto guard = lock.lock();
    for (CacheSlot& slot : slots) {
        if (slot.listing) LocalFree(slot.listing);
        slot.listing = nullptr;
    }
    nextSlot = 0;
}
