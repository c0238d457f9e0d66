// Page listing: the member list of a document, one record per page, sizes
// predicted from the page size without rendering.
#pragma once
#include <windows.h>

#include "interface/archive_entry.h"


// On 0 *listing holds a new Listing (fixed local memory, zero-filled; the caller
// frees it with LocalFree). On 2, 4 or 6 *listing is null and nothing is left allocated.
// In fast mode the listing is also kept with the kept document as its memo.
int BuildListing(const wchar_t* sourcePath, HLOCAL* listing);

// The one record of the page at entry->position, the same bytes as the
// listing's, copied over *entry: 0. -1 when the document has no such page (as
// a new listing would not have it), or what BuildListing gives on failure;
// *entry untouched then. Only that page is measured. pageCount, when given,
// receives the document's page count on 0 and -1, and -1 otherwise.
int BuildMemberRecord(const wchar_t* sourcePath, ArchiveEntryW* entry, int* pageCount = nullptr);
