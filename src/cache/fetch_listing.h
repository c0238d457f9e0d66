// The one road from the entry points to a member list or a member record:
// answered from the cache, or built after the header check and the probe.
#pragma once
#include <windows.h>
#include <cstdint>
#include "plugin/archive_entry.h"

// A copy of the whole listing of sourcePath at *listingCopy (fixed local
// memory that belongs to the caller): 0; 4 with null there when there is no
// memory for the copy; else 2 or 6 with *listingCopy untouched. The 8 header
// bytes are read at offset.
int FetchListing(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy);

// The member of sourcePath that *entry names (its filename, or its position
// when the filename is empty), copied over *entry: 0; -1 when a listing built
// by this call has no such member, 2 when the cached one has none; 2, 4 or 6
// when no listing could be had. On any result but 0 *entry is untouched.
int FetchEntry(const wchar_t* sourcePath, uint32_t offset, ArchiveEntryW* entry);

// Fast mode, for the listing and record requests, which would empty the cache
// and build anew: when the header at offset begins a PDF, a document of the
// source in its present state is kept, and the listing cached under exactly
// sourcePath was built from it at the scale now in force, a new listing would be
// the same bytes. Then the cache keeps only that listing and answers from it
// (ListingCache::KeepOnly: a copy of it, or the member *entry names, as from a
// new listing). kNotCached, with nothing changed, in every other case and in
// the ordinary mode: empty the cache and fetch as usual.
int FetchUnchanged(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy, ArchiveEntryW* entry);
