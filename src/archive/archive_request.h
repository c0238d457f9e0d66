// What the listing, record and extraction requests need, decided in one
// place: the archive offset, fast mode's answer from the listing built before,
// emptying the cache, the listing fetch and, for extraction, the renderer.
// The exports test the flag and call one of these.
#pragma once
#include <windows.h>

#include "archive/request.h"
#include "interface/archive_entry.h"
#include "documents/outcome.h"

namespace morvane {

// The listing of the request's file, its header at offset len: a copy at *lphInf
// (fixed local memory that belongs to the caller) on kDone; null there on
// any other outcome. The cache keeps its own listing.
Outcome ListArchive(Request& request, LONG_PTR len, HLOCAL* lphInf);

// The record of the member named filename: copied over *lpInfo on kDone. A
// null filename, or one of 200 characters or more (no member's name is that
// long), names no member: kNotServed with the record untouched. Otherwise
// the filename is copied into lpInfo->filename first.
Outcome FindArchiveMember(Request& request, LONG_PTR len, const wchar_t* filename, ArchiveEntryW* lpInfo);

// The page whose image ExtractMember(len, toMemory) wants, for the request
// made for it (request.h): none when the image goes to a file.
uint64_t ExtractionWants(LONG_PTR len, bool toMemory);

// The image of the member at position len, rendered anew: into fixed local
// memory at *reinterpret_cast<HLOCAL*>(dest) (the caller's, on kDone) when
// toMemory, else as a new file in the folder dest.
Outcome ExtractMember(Request& request, LONG_PTR len, wchar_t* dest, bool toMemory);

}  // namespace morvane
