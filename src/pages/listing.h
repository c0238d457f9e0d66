// Page listing: the member list of a document, one record per page, sizes
// predicted from the page size without rendering.
#pragma once
#include <windows.h>


// On 0 *listing holds a new Listing (fixed local memory, zero-filled; the caller
// frees it with LocalFree). On 2, 4 or 6 *listing is null and nothing is left allocated.
// In fast mode the listing is also kept with the kept document as its memo.
int BuildListing(const wchar_t* sourcePath, HLOCAL* listing);
