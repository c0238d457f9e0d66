// Page listing: the member list of a document, one record per page, sizes
// predicted from the page size without rendering.
#pragma once
#include <windows.h>

#include "interface/archive_entry.h"
#include "interface/listing_block.h"
#include "documents/document_work.h"
#include "documents/outcome.h"

namespace morvane {

// The listing of the request's document (its work started here, the prompt
// allowed). On kDone *listing holds a new listing. On kNotHandled,
// kOutOfMemory or kReadError (no working copy, or its time not read) *listing
// is empty and nothing is left allocated. In fast mode the listing is also kept
// with the kept document as its memo.
Outcome BuildListing(DocumentWork& work, ListingBlock* listing);

// The one record of the page at entry->position, the same bytes as the
// listing's, copied over *entry: kDone. kNotServed when the document has no
// such page (as a new listing would not have it), or what BuildListing gives
// on failure; *entry untouched then. Only that page is measured. pageCount,
// when given, receives the document's page count on kDone and kNotServed,
// and -1 otherwise.
Outcome BuildMemberRecord(DocumentWork& work, ArchiveEntryW* entry, int* pageCount = nullptr);

}  // namespace morvane
