#include "archive/archive_request.h"

#include <cstdint>
#include <cwchar>

#include "archive/fetch_listing.h"
#include "archive/member_file.h"
#include "cache/listing_cache.h"
#include "pages/draw_ahead.h"
#include "pages/render.h"

namespace morvane {

namespace {

// The archive offset as the file is read: an offset that no file can hold
// (beyond 32 bits, or below zero) points at no document.
bool OffsetInRange(LONG_PTR len) { return len >= 0 && static_cast<uint64_t>(len) <= UINT32_MAX; }

// Listing and record alike: in fast mode an unchanged listing is not built
// again (FetchUnchanged); otherwise the cache is emptied and the listing
// fetched anew.
Outcome FromNewListing(Request& request, LONG_PTR len, const ListingWanted& wanted) {
    Outcome outcome;
    if (OffsetInRange(len) && FetchUnchanged(request, static_cast<uint32_t>(len), wanted, &outcome))
        return outcome;
    TheListingCache().Clear();
    if (!OffsetInRange(len)) return Outcome::kNotHandled;
    return FetchListing(request, static_cast<uint32_t>(len), wanted);
}

}  // namespace

Outcome ListArchive(Request& request, LONG_PTR len, HLOCAL* lphInf) {
    *lphInf = nullptr;
    ListingWanted wanted;
    wanted.listingCopy = lphInf;
    return FromNewListing(request, len, wanted);
}

Outcome FindArchiveMember(Request& request, LONG_PTR len, const wchar_t* filename, ArchiveEntryW* lpInfo) {
    constexpr size_t kField = sizeof lpInfo->filename / sizeof lpInfo->filename[0];
    size_t length = filename ? wcsnlen(filename, kField) : kField;
    if (length >= kField) {
        TheListingCache().Clear();
        return Outcome::kNotServed;
    }
    wmemcpy(lpInfo->filename, filename, length + 1);
    ListingWanted wanted;
    wanted.entry = lpInfo;
    return FromNewListing(request, len, wanted);
}

uint64_t ExtractionWants(LONG_PTR len, bool toMemory) {
    return toMemory ? static_cast<ArchiveSize>(len) : HostRequestMark::kNoPage;
}

Outcome ExtractMember(Request& request, LONG_PTR len, wchar_t* dest, bool toMemory) {
    ArchiveEntryW member{};
    // All of len, as wide as a pointer: 64 bits in a 64-bit host, 32 in a 32-bit one.
    member.position = static_cast<ArchiveSize>(len);
    ListingWanted wanted;
    wanted.entry = &member;
    wanted.oneRecordWillDo = true;  // the listing is not handed out: the member alone will do
    Outcome fetched = FetchListing(request, 0, wanted);
    if (fetched != Outcome::kDone) return fetched;
    if (toMemory) {
        HLOCAL* image = reinterpret_cast<HLOCAL*>(dest);
        DocumentWork& work = request.document();
        win::UniqueLocal spare;
        Outcome rendered = TakeDrawnAhead(work, member.position, image, &spare)
                               ? Outcome::kDone
                               : RenderPageImage(work, member.position, image, static_cast<win::UniqueLocal&&>(spare));
        if (rendered == Outcome::kDone) DrawNextAhead(work, member.position);
        return rendered;
    }
    return WriteMemberFile(request.document(), member, dest);
}

}  // namespace morvane
