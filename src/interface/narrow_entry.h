// Narrow member records and listings, made from the wide ones.
#pragma once
#include <windows.h>

#include "interface/archive_entry.h"

namespace morvane {

// Fills narrow, whose bytes are all zero, from wide: the first 40 bytes as they
// are, path and filename in the calling thread's ANSI code page (cut at a
// character boundary when longer than 199 bytes, always terminated).
void NarrowEntry(const ArchiveEntryW& wide, ArchiveEntryA* narrow);

// A new zero-filled narrow listing in fixed local memory, record for record
// from the wide one, closed by an all-zero record; the caller frees it with
// LocalFree. Null when there is no memory for it.
HLOCAL NarrowListing(const ArchiveEntryW* listing);

}  // namespace morvane
