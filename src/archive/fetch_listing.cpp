#include "archive/fetch_listing.h"

#include "cache/listing_cache.h"
#include "interface/result_codes.h"
#include "pages/listing.h"
#include "pdf/document_work.h"
#include "pdf/probe.h"
#include "settings/settings_snapshot.h"
#include "win/handles.h"

namespace {

// Reads the 8 bytes at offset: kDone with header filled, kReadError when the
// file cannot be opened, positioned or read, kNotHandled when fewer than 8
// bytes stand there. With opened given, the file stays open there, as read.
// Like every open of the user's file, this one shares reading, writing and
// deletion: a program that has the file open for writing is not in its way.
Outcome ReadHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8],
                   win::UniqueFile* opened = nullptr) {
    win::UniqueFile file(CreateFileW(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return Outcome::kReadError;
    // A signed 32-bit distance: offsets from 2^31 up fail here.
    DWORD reached = SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    if (reached == INVALID_SET_FILE_POINTER || reached != offset) return Outcome::kReadError;
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr)) return Outcome::kReadError;
    if (opened) *opened = static_cast<win::UniqueFile&&>(file);
    return read < sizeof header ? Outcome::kNotHandled : Outcome::kDone;
}

// A new listing of a file that is not cached: header at offset, probe, page
// listing. kDone with *listing the caller's; else nothing built.
Outcome BuildChecked(const wchar_t* sourcePath, uint32_t offset, ArchiveEntryW** listing) {
    unsigned char header[8];
    Outcome read = ReadHeader(sourcePath, offset, header);
    if (read != Outcome::kDone) return read;
    if (!ProbeDocument(sourcePath, header)) return Outcome::kNotHandled;
    HLOCAL built = nullptr;
    int rc = BuildListing(sourcePath, &built);
    if (rc != kResultSuccess) return OutcomeOf(rc);
    *listing = static_cast<ArchiveEntryW*>(built);
    return Outcome::kDone;
}

// Fast mode, a member by its position that is not cached: the header check
// and the probe as for a new listing, then only that member's record
// (BuildMemberRecord). The header of a kept document is read from its copy.
// Where the new listing would have gone into the cache, its member count goes
// in its stead (InsertUnbuilt), so that the requests that follow find what
// they would have found: a position past the last page a cached listing
// without it. A listing request builds or finds the whole listing as it would
// have without this one.
Outcome RecordChecked(const wchar_t* sourcePath, uint32_t offset, ArchiveEntryW* entry) {
    unsigned char header[8];
    Outcome read = Outcome::kDone;
    switch (ReadKeptHeader(sourcePath, offset, header)) {
    case KeptHeader::kRead:
        break;
    case KeptHeader::kShort:
        read = Outcome::kNotHandled;
        break;
    case KeptHeader::kNotKept:
        read = ReadHeader(sourcePath, offset, header);
        break;
    }
    if (read != Outcome::kDone) return read;
    if (!ProbeDocument(sourcePath, header)) return Outcome::kNotHandled;
    int pageCount = -1;
    const int rc = BuildMemberRecord(sourcePath, entry, &pageCount);
    if (pageCount >= 0) TheListingCache().InsertUnbuilt(sourcePath, pageCount);
    return OutcomeOf(rc);
}

// A member at a position that a listing cached without its records has: its
// record built now, as the cached listing would give it. A page that is not
// there any more (the file changed since) cannot be delivered, as from the
// cached listing its image could not.
Outcome UnbuiltRecord(const wchar_t* sourcePath, ArchiveEntryW* entry) {
    const int rc = BuildMemberRecord(sourcePath, entry);
    return rc == kResultNotServed ? Outcome::kNotHandled : OutcomeOf(rc);
}

// Delivers from a listing made for this request, before it goes into the
// cache: once there, another thread may evict and free it at any moment.
Outcome DeliverNew(const ArchiveEntryW* listing, const ListingWanted& wanted) {
    if (wanted.listingCopy) {
        *wanted.listingCopy = CopyListing(listing);
        return *wanted.listingCopy ? Outcome::kDone : Outcome::kOutOfMemory;
    }
    return FindMember(listing, wanted.entry) ? Outcome::kDone : Outcome::kNotServed;
}

Outcome FromCache(CacheLookup lookup) {
    switch (lookup) {
    case kCacheHit:
        return Outcome::kDone;
    case kCacheCopyFailed:
        return Outcome::kOutOfMemory;
    default:  // kCachedWithoutMember
        return Outcome::kNotHandled;
    }
}

}  // namespace

// A path the narrow entry points could not widen arrives as null: no file has that name.
Outcome FetchListing(const wchar_t* sourcePath, uint32_t offset, const ListingWanted& wanted) {
    if (!sourcePath) return Outcome::kReadError;
    CacheLookup cached = wanted.listingCopy ? TheListingCache().FindListing(sourcePath, wanted.listingCopy)
                                            : TheListingCache().FindEntry(sourcePath, wanted.entry);
    if (cached == kCachedUnbuilt) return UnbuiltRecord(sourcePath, wanted.entry);
    if (cached != kNotCached) return FromCache(cached);
    if (wanted.oneRecordWillDo && !wanted.listingCopy && wanted.entry->filename[0] == L'\0' &&
        CurrentUserSettings().fast)
        return RecordChecked(sourcePath, offset, wanted.entry);

    ArchiveEntryW* listing = nullptr;
    Outcome built = BuildChecked(sourcePath, offset, &listing);
    if (built != Outcome::kDone) return built;
    Outcome delivered = DeliverNew(listing, wanted);
    TheListingCache().Insert(sourcePath, listing);
    return delivered;
}

bool FetchUnchanged(const wchar_t* sourcePath, uint32_t offset, const ListingWanted& wanted, Outcome* outcome) {
    if (!sourcePath) return false;
    UserSettings settings = CurrentUserSettings();
    if (!settings.fast) return false;
    // The cache is emptied as for every new listing; the listing it held for
    // this path, most likely the same bytes as the memo, is a block the memo's
    // copy may be written into, which spares allocating and touching as much
    // memory again (a listing of 1,000 pages is 848 KB).
    HLOCAL spare = TheListingCache().ClearHandingOut(sourcePath);
    // What a new listing would look at first, the header at offset, is read
    // from the kept document's copy: the user's file is not opened. A header
    // that is not there or not a PDF's is left to the new listing.
    auto* listing = static_cast<ArchiveEntryW*>(KeptListing(sourcePath, offset, settings.scale(), spare));
    if (!listing) return false;
    *outcome = DeliverNew(listing, wanted);
    TheListingCache().Insert(sourcePath, listing);
    return true;
}
