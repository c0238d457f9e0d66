#include "interface/narrow_entry.h"

#include <cstring>

#include "interface/narrow_text.h"

namespace morvane {

void NarrowEntry(const ArchiveEntryW& wide, ArchiveEntryA* narrow) {
    lstrcpynA(narrow->method, wide.method, sizeof narrow->method);
    narrow->position = wide.position;
    narrow->compsize = wide.compsize;
    narrow->filesize = wide.filesize;
    narrow->timestamp = wide.timestamp;
    // The wide fields are terminated within 200 characters; a copy makes sure.
    wchar_t scratch[kWideArgumentCapacity] = {};
    // Copies 199 of the 200 characters; the zeros already in scratch then terminate even a full
    // field.
    memcpy(scratch, wide.path, sizeof wide.path - sizeof(wchar_t));
    NarrowInto(scratch, narrow->path, sizeof narrow->path);
    memset(scratch, 0, sizeof scratch);
    memcpy(scratch, wide.filename, sizeof wide.filename - sizeof(wchar_t));
    NarrowInto(scratch, narrow->filename, sizeof narrow->filename);
}

HLOCAL NarrowListing(const ArchiveEntryW* listing) {
    size_t members = CountMembers(listing);
    // The extra record stays zero and becomes the terminator: 3 members take 4 records, and an
    // empty listing still takes one.
    HLOCAL block = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (members + 1) * sizeof(ArchiveEntryA));
    if (!block) return nullptr;
    auto* narrow = static_cast<ArchiveEntryA*>(block);
    for (size_t i = 0; i < members; ++i) NarrowEntry(listing[i], &narrow[i]);
    return block;
}

}  // namespace morvane
