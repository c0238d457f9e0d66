// The one road from the entry points to a member list or a member record:
// answered from the cache, or built after the header check and the probe.
#pragma once
#include <windows.h>
#include <cstdint>
#include "plugin/archive_entry.h"

// Exactly one of listingCopy and entry is given. Results: 0, -1, 2, 4, 6.
int FetchListing(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy, ArchiveEntryW* entry);
