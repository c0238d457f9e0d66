/*
 * Keeps the member lists in a ring of slots: each insertion overwrites the slot at nextSlot and
 * steps it on, and lookups walk backwards from there, so the newest entry for a path wins. A slot
 * holds either a block of records or a bare member count, and the lookups by listing and by entry
 * treat the two differently. The operations take the lock themselves, and copies are made while it
 * is held, because another thread's insertion could free the records.
 */
#include "cache/listing_cache.h"

#include <cstdint>

#include "interface/names.h"

namespace morvane {

namespace {
// Constructed by the module's start-up code before DllMain runs, destroyed after
// the DLL_PROCESS_DETACH call has emptied it.
ListingCache g_listingCache;
}

ListingCache& TheListingCache() { return g_listingCache; }

ListingCache::~ListingCache() = default;

namespace {

// Frees what slot holds: it is empty afterwards.
void MakeEmpty(CacheSlot& slot) {
    slot.listing.Reset();
    slot.unbuiltMembers = -1;
}

}  // namespace

// An older entry for the same path is not looked for or removed; it is merely hidden by this newer
// one until its slot's turn comes.
void ListingCache::Insert(const wchar_t* sourcePath, ListingBlock listing) {
    // A path that does not fit a slot is not cached (the listing is freed):
    // cut short, it could be found again under another file's name.
    if (lstrlenW(sourcePath) >= MAX_PATH) return;
    auto guard = lock.lock();
    CacheSlot& slot = slots[nextSlot];
    MakeEmpty(slot);
    slot.listing = static_cast<ListingBlock&&>(listing);
    lstrcpyW(slot.sourcePath, sourcePath);
    nextSlot = (nextSlot + 1) % kSlots;
}

void ListingCache::InsertUnbuilt(const wchar_t* sourcePath, LONGLONG memberCount) {
    // A negative count is refused because it would make the slot read as empty.
    if (lstrlenW(sourcePath) >= MAX_PATH || memberCount < 0) return;
    auto guard = lock.lock();
    CacheSlot& slot = slots[nextSlot];
    MakeEmpty(slot);
    slot.unbuiltMembers = memberCount;
    lstrcpyW(slot.sourcePath, sourcePath);
    nextSlot = (nextSlot + 1) % kSlots;
}

const CacheSlot* ListingCache::Lookup(const wchar_t* sourcePath) const {
    // nextSlot is the slot to be written next, so the newest entry is one before it: with nextSlot
    // 0 the walk starts at slot 15.
    int index = nextSlot == 0 ? kSlots - 1 : nextSlot - 1;
    for (int probes = 0; probes < kSlots; ++probes) {
        const CacheSlot& slot = slots[index];
        // Slots fill in turn from 0 and are cleared together, so behind an empty slot there are no
        // older entries.
        if (slot.Empty()) return nullptr;
        if (SameName(slot.sourcePath, sourcePath)) return &slot;
        index = index == 0 ? kSlots - 1 : index - 1;
    }
    return nullptr;
}

CacheLookup ListingCache::FindListing(const wchar_t* sourcePath, HLOCAL* listingCopy) {
    auto guard = lock.lock();
    const CacheSlot* slot = Lookup(sourcePath);
    if (!slot || !slot->listing) return CacheLookup::kNotCached;
    *listingCopy = CopyListing(slot->listing.records());
    return *listingCopy ? CacheLookup::kHit : CacheLookup::kCopyFailed;
}

CacheLookup ListingCache::FindEntry(const wchar_t* sourcePath, ArchiveEntryW* entry) {
    auto guard = lock.lock();
    const CacheSlot* slot = Lookup(sourcePath);
    if (!slot) return CacheLookup::kNotCached;
    if (!slot->listing) {
        if (entry->filename[0] != L'\0') return CacheLookup::kNotCached;
        // With 5 members, position 4 gives kUnbuilt and position 5 kWithoutMember; compared
        // unsigned, a negative position counts as too large.
        return static_cast<uint64_t>(entry->position) < static_cast<uint64_t>(slot->unbuiltMembers)
                   ? CacheLookup::kUnbuilt
                   : CacheLookup::kWithoutMember;
    }
    return FindMember(slot->listing.records(), entry) ? CacheLookup::kHit : CacheLookup::kWithoutMember;
}

ListingBlock ListingCache::ClearHandingOut(const wchar_t* sourcePath) {
    auto guard = lock.lock();
    CacheSlot* found = const_cast<CacheSlot*>(Lookup(sourcePath));
    // Moved out before the loop, which would otherwise free it. A slot with only a count hands out
    // an empty block.
    ListingBlock handed = found ? static_cast<ListingBlock&&>(found->listing) : ListingBlock();
    for (CacheSlot& slot : slots) MakeEmpty(slot);
    nextSlot = 0;
    return handed;
}

void ListingCache::Clear() {
    auto guard = lock.lock();
    for (CacheSlot& slot : slots) MakeEmpty(slot);
    nextSlot = 0;
}

}  // namespace morvane
