// Page listing: the member list of a document, one record per page, sizes
// predicted from the page size without rendering.
#pragma once
#include <windows.h>

#include "pdf/kept_documents.h"

// On 0 *listing holds a new Listing (fixed local memory, zero-filled; the caller
// frees it with LocalFree). On 2, 4 or 6 *listing is null and nothing is left allocated.
// origin, when given, receives what the listing was built from (fast mode).
int BuildListing(const wchar_t* sourcePath, HLOCAL* listing, ListingOrigin* origin = nullptr);
