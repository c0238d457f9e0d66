#include "cache/fetch_listing.h"

#include "cache/listing_cache.h"
#include "pages/listing.h"
#include "pdf/document_work.h"
#include "pdf/probe.h"
#include "plugin/result_codes.h"
#include "settings/settings_snapshot.h"
#include "win/handles.h"

namespace {

// Reads the 8 bytes at offset. 0 with header filled, 6 when the file cannot be
// opened, positioned or read, 2 when fewer than 8 bytes stand there.
// The same, from file, open as ReadHeader opens it (into *opened when given).
int ReadHeaderFrom(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8], win::UniqueFile* opened) {
    win::UniqueFile file(CreateFileW(sourcePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return kResultReadError;
    // A signed 32-bit distance: offsets from 2^31 up fail here.
    DWORD reached = SetFilePointer(file.get(), static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    if (reached == INVALID_SET_FILE_POINTER || reached != offset) return kResultReadError;
    DWORD read = 0;
    if (!ReadFile(file.get(), header, sizeof header, &read, nullptr)) return kResultReadError;
    if (opened) *opened = static_cast<win::UniqueFile&&>(file);
    return read < sizeof header ? kResultNotHandled : kResultSuccess;
}

int ReadHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8]) {
    return ReadHeaderFrom(sourcePath, offset, header, nullptr);
}

// A new listing of a file that is not cached: header at offset, probe, page
// listing. 0 with *listing the caller's; 2, 4 or 6 with nothing built.
int BuildChecked(const wchar_t* sourcePath, uint32_t offset, ArchiveEntryW** listing, ListingOrigin* origin) {
    unsigned char header[8];
    int rc = ReadHeader(sourcePath, offset, header);
    if (rc != kResultSuccess) return rc;
    if (!ProbeDocument(sourcePath, header)) return kResultNotHandled;
    HLOCAL built = nullptr;
    rc = BuildListing(sourcePath, &built, origin);
    if (rc != kResultSuccess) return rc;
    *listing = static_cast<ArchiveEntryW*>(built);
    return kResultSuccess;
}

}  // namespace

// A path the narrow entry points could not widen arrives as null: no file has that name.
//
// All reading of a new listing happens before it goes into the cache: once
// there, another thread may evict and free it at any moment.
int FetchListing(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy) {
    if (!sourcePath) return kResultReadError;
    int cached = TheListingCache().FindListing(sourcePath, listingCopy);
    if (cached != kNotCached) return cached;

    ArchiveEntryW* listing = nullptr;
    ListingOrigin origin;
    int rc = BuildChecked(sourcePath, offset, &listing, &origin);
    if (rc != kResultSuccess) return rc;
    *listingCopy = CopyListing(listing);
    TheListingCache().Insert(sourcePath, listing, origin);
    return *listingCopy ? kResultSuccess : kResultOutOfMemory;
}

int FetchUnchanged(const wchar_t* sourcePath, uint32_t offset, HLOCAL* listingCopy, ArchiveEntryW* entry) {
    if (!sourcePath) return kNotCached;
    UserSettings settings = CurrentUserSettings();
    if (!settings.fast) return kNotCached;
    if (!TheListingCache().MayKeepOnly(sourcePath)) return kNotCached;
    // What a new listing would look at first: the header at offset. A
    // failure is left to the new listing, which meets it again. The same
    // handle tells the file's identity.
    unsigned char header[8];
    win::UniqueFile source;
    if (ReadHeaderFrom(sourcePath, offset, header, &source) != kResultSuccess || !HasPdfHeader(header))
        return kNotCached;
    ListingOrigin origin;
    if (!KeptOrigin(sourcePath, source.get(), settings.scale(), &origin)) return kNotCached;
    source.reset();
    return TheListingCache().KeepOnly(sourcePath, origin, listingCopy, entry);
}

int FetchEntry(const wchar_t* sourcePath, uint32_t offset, ArchiveEntryW* entry) {
    if (!sourcePath) return kResultReadError;
    int cached = TheListingCache().FindEntry(sourcePath, entry);
    if (cached != kNotCached) return cached;

    ArchiveEntryW* listing = nullptr;
    ListingOrigin origin;
    int rc = BuildChecked(sourcePath, offset, &listing, &origin);
    if (rc != kResultSuccess) return rc;
    bool found = FindMember(listing, entry);
    TheListingCache().Insert(sourcePath, listing, origin);
    return found ? kResultSuccess : kResultNotServed;
}
