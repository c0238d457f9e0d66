#include "archive/fetch_listing.h"

#include "cache/listing_cache.h"
#include "pages/listing.h"
#include "documents/probe.h"
#include "win/handles.h"

namespace morvane {

namespace {

// Reads the 8 bytes at offset: kDone with header filled, kReadError when the
// file cannot be opened, positioned or read, kNotHandled when fewer than 8
// bytes stand there. Like every open of the user's file, this one shares
// reading, writing and deletion: a program that has the file open for writing
// is not in its way.
Outcome ReadHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8]) {
    win::UniqueFile file(CreateFileW(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return Outcome::kReadError;
    // A signed 32-bit distance: offsets from 2^31 up fail here.
    DWORD reached = SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    if (reached == INVALID_SET_FILE_POINTER || reached != offset) return Outcome::kReadError;
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr)) return Outcome::kReadError;
    return read < sizeof header ? Outcome::kNotHandled : Outcome::kDone;
}

// A new listing of a file that is not cached: header at offset, probe, page
// listing, all on the request's one document. kDone with *listing the
// caller's; else nothing built.
Outcome BuildChecked(Request& request, uint32_t offset, ListingBlock* listing) {
    unsigned char header[8];
    Outcome read = ReadHeader(request.sourcePath(), offset, header);
    if (read != Outcome::kDone) return read;
    if (ProbeDocument(request.document(), header) == ProbeAnswer::kNotTaken) return Outcome::kNotHandled;
    return BuildListing(request.document(), listing);
}

// Fast mode, a member by its position that is not cached: the header check
// and the probe as for a new listing, then only that member's record
// (BuildMemberRecord). The header of a kept document is read from its copy.
// Where the new listing would have gone into the cache, its member count goes
// in its stead (InsertUnbuilt), so that the requests that follow find what
// they would have found: a position past the last page a cached listing
// without it. A listing request builds or finds the whole listing as it would
// have without this one.
Outcome RecordChecked(Request& request, uint32_t offset, ArchiveEntryW* entry) {
    unsigned char header[8];
    Outcome read = Outcome::kDone;
    switch (request.document().ReadKeptHeader(offset, header)) {
    case KeptHeader::kRead:
        break;
    case KeptHeader::kShort:
        read = Outcome::kNotHandled;
        break;
    case KeptHeader::kNotKept:
        read = ReadHeader(request.sourcePath(), offset, header);
        break;
    }
    if (read != Outcome::kDone) return read;
    if (ProbeDocument(request.document(), header) == ProbeAnswer::kNotTaken) return Outcome::kNotHandled;
    int pageCount = -1;
    const Outcome built = BuildMemberRecord(request.document(), entry, &pageCount);
    if (pageCount >= 0) TheListingCache().InsertUnbuilt(request.sourcePath(), pageCount);
    return built;
}

// A member at a position that a listing cached without its records has: its
// record built now, as the cached listing would give it. A page that is not
// there any more (the file changed since) cannot be delivered, as from the
// cached listing its image could not.
Outcome UnbuiltRecord(Request& request, ArchiveEntryW* entry) {
    const Outcome built = BuildMemberRecord(request.document(), entry);
    return built == Outcome::kNotServed ? Outcome::kNotHandled : built;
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
    case CacheLookup::kHit:
        return Outcome::kDone;
    case CacheLookup::kCopyFailed:
        return Outcome::kOutOfMemory;
    case CacheLookup::kWithoutMember:
    case CacheLookup::kUnbuilt:
    case CacheLookup::kNotCached:
        break;
    }
    return Outcome::kNotHandled;
}

// The listing passes to the cache once delivered.
Outcome DeliverAndCache(const wchar_t* sourcePath, ListingBlock listing, const ListingWanted& wanted) {
    Outcome delivered = DeliverNew(listing.records(), wanted);
    TheListingCache().Insert(sourcePath, static_cast<ListingBlock&&>(listing));
    return delivered;
}

}  // namespace

// A path the narrow entry points could not widen arrives as null: no file has that name.
Outcome FetchListing(Request& request, uint32_t offset, const ListingWanted& wanted) {
    const wchar_t* sourcePath = request.sourcePath();
    if (!sourcePath) return Outcome::kReadError;
    CacheLookup cached = wanted.listingCopy ? TheListingCache().FindListing(sourcePath, wanted.listingCopy)
                                            : TheListingCache().FindEntry(sourcePath, wanted.entry);
    if (cached == CacheLookup::kUnbuilt) return UnbuiltRecord(request, wanted.entry);
    if (cached != CacheLookup::kNotCached) return FromCache(cached);
    if (wanted.oneRecordWillDo && !wanted.listingCopy && wanted.entry->filename[0] == L'\0' &&
        request.settings().fast())
        return RecordChecked(request, offset, wanted.entry);

    ListingBlock listing;
    Outcome built = BuildChecked(request, offset, &listing);
    if (built != Outcome::kDone) return built;
    return DeliverAndCache(sourcePath, static_cast<ListingBlock&&>(listing), wanted);
}

bool FetchUnchanged(Request& request, uint32_t offset, const ListingWanted& wanted, Outcome* outcome) {
    const wchar_t* sourcePath = request.sourcePath();
    if (!sourcePath || !request.settings().fast()) return false;
    // The cache is emptied as for every new listing; the listing it held for
    // this path, most likely the same bytes as the memo, is a block the memo's
    // copy may be written into, which spares allocating and touching as much
    // memory again (a listing of 1,000 pages is 848 KB).
    ListingBlock spare = TheListingCache().ClearHandingOut(sourcePath);
    // What a new listing would look at first, the header at offset, is read
    // from the kept document's copy: the user's file is not opened. A header
    // that is not there or not a PDF's is left to the new listing.
    DocumentWork& document = request.document();
    unsigned char header[8];
    if (document.ReadKeptHeader(offset, header) != KeptHeader::kRead || !HasPdfHeader(header)) return false;
    document.SweepWhenDue();
    ListingBlock listing = document.ListingBuiltBefore(static_cast<ListingBlock&&>(spare));
    if (!listing) return false;
    *outcome = DeliverAndCache(sourcePath, static_cast<ListingBlock&&>(listing), wanted);
    return true;
}

}  // namespace morvane
