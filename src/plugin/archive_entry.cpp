/*
 * Linear scans over a listing that end at its terminator record, so a listing without one would be
 * read past its end; FindMember stops at the first record MatchesKey accepts.
 */
#include "plugin/archive_entry.h"

size_t CountMembers(const ArchiveEntryW* listing) {
    size_t n = 0;
    while (!IsTerminator(listing[n])) ++n;
    return n;
}

bool MatchesKey(const ArchiveEntryW& record, const ArchiveEntryW& key) {
    if (key.filename[0] != L'\0') return lstrcmpiW(record.filename, key.filename) == 0;
    return record.position == key.position;
}

bool FindMember(const ArchiveEntryW* listing, ArchiveEntryW* key) {
    for (const ArchiveEntryW* r = listing; !IsTerminator(*r); ++r) {
        if (MatchesKey(*r, *key)) {
            *key = *r;
            return true;
        }
    }
    return false;
}
