#include "interface/archive_entry.h"

#include <cstring>

#include "interface/names.h"

namespace morvane {

size_t CountMembers(const ArchiveEntryW* listing) {
    size_t n = 0;
    while (!IsTerminator(listing[n])) ++n;
    return n;
}

bool MatchesKey(const ArchiveEntryW& record, const ArchiveEntryW& key) {
    if (key.filename[0] != L'\0') return SameName(record.filename, key.filename);
    return record.position == key.position;
}

bool FindMember(const ArchiveEntryW* listing, ArchiveEntryW* key) {
    // The first match wins, so with duplicate names the earlier record is delivered.
    for (const ArchiveEntryW* r = listing; !IsTerminator(*r); ++r) {
        if (MatchesKey(*r, *key)) {
            *key = *r;
            return true;
        }
    }
    return false;
}

HLOCAL CopyListing(const ArchiveEntryW* listing) {
    // LocalSize needs the start of a local memory block, not a record inside one.
    SIZE_T size = LocalSize(const_cast<ArchiveEntryW*>(listing));
    HLOCAL copy = LocalAlloc(LMEM_FIXED, size);
    if (copy) memcpy(copy, listing, size);
    return copy;
}

}  // namespace morvane
