// The one road from the requests to a member list or a member record:
// answered from the cache, or built after the header check and the probe.
#pragma once
#include <windows.h>
#include <cstdint>

#include "archive/request.h"
#include "interface/archive_entry.h"
#include "documents/outcome.h"

namespace morvane {

// What a request wants of a listing: a copy of all of it, or one member.
struct ListingWanted {
    // The whole listing, as a copy in fixed local memory that belongs to the
    // caller: on kDone stored here; on kOutOfMemory null stored here; on any
    // other outcome untouched.
    HLOCAL* listingCopy = nullptr;
    // Or, when listingCopy is null, the member *entry names (its filename, or
    // its position when the filename is empty), copied over *entry on kDone
    // and left untouched otherwise.
    ArchiveEntryW* entry = nullptr;
    // Fast mode, a member by its position (an empty filename): when nothing is
    // cached under the path, only its record is built, not the whole listing,
    // and nothing goes into the cache. The same outcome and record as from a
    // new listing.
    bool oneRecordWillDo = false;
};

// The listing of the request's file delivered as wanted: from the cache (a
// member it does not have: kNotHandled), or from a listing built now
// (kNotServed for a member it does not have), which then goes into the
// cache. The 8 header bytes are read at offset. kNotHandled, kOutOfMemory or
// kReadError when no listing could be had.
Outcome FetchListing(Request& request, uint32_t offset, const ListingWanted& wanted);

// Fast mode, for the listing and record requests, which empty the cache and
// build anew: when the header at offset begins a PDF and a document of the
// source in its present state is kept with a listing built from exactly the
// request's path at the scale now in force (its memo), a new listing would be
// the same bytes. Then that memo is delivered as wanted, as from a new
// listing, and cached: true with *outcome set. False in every other case and
// in the ordinary mode; the cache may have been emptied then (as the new
// listing that follows empties it).
bool FetchUnchanged(Request& request, uint32_t offset, const ListingWanted& wanted, Outcome* outcome);

}  // namespace morvane
