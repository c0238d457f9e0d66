#include "cache/fetch_listing.h"

#include <cstring>

#include "cache/listing_cache.h"
#include "pages/listing.h"
#include "pdf/probe.h"
#include "plugin/result_codes.h"
#include "win/handles.h"

namespace {

// Reads the 8 bytes at offset. 0 with header filled, 6 when the file cannot be
// opened, positioned or read, 2 when fewer than 8 bytes stand there.
int ReadHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8]) {
    win::UniqueFile file(CreateFileW(sourcePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return kResultReadError;
    // A signed 32-bit distance: offsets from 2^31 up fail here.
    DWORD reached = SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    if (reached == INVALID_SET_FILE_POINTER || reached != offset) return kResultReadError;
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr)) return kResultReadError;
    return read < sizeof header ? kResultNotHandled : kResultSuccess;
}

}  // namespace

int FetchListing(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy, ArchiveEntryW* entry) {
    // A path the narrow entry points could not widen arrives as null: no file has that name.
    if (!sourcePath) return kResultReadError;

    int cached = TheListingCache().Find(sourcePath, listingCopy, entry);
    if (cached != -1) return cached;

    unsigned char header[8];
    int rc = ReadHeader(sourcePath, offset, header);
    if (rc != kResultSuccess) return rc;
    if (!ProbeDocument(sourcePath, header)) return kResultNotHandled;

    HLOCAL built = nullptr;
    rc = BuildListing(sourcePath, &built);
    if (rc != kResultSuccess) return rc;
    auto* listing = static_cast<ArchiveEntryW*>(built);

    // All reading of the new listing happens here: once it is in the cache,
    // another thread may evict and free it at any moment.
    int result;
    if (listingCopy) {
        SIZE_T size = LocalSize(built);
        HLOCAL copy = LocalAlloc(LMEM_FIXED, size);
        *listingCopy = copy;
        if (copy) memcpy(copy, built, size);
        result = copy ? kResultSuccess : kResultOutOfMemory;
    } else {
        result = FindMember(listing, entry) ? kResultSuccess : kResultNotServed;
    }
    TheListingCache().Insert(sourcePath, listing);
    return result;
}
