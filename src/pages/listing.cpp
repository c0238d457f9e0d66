#include "pages/listing.h"

#include <cstring>

#include "pages/member_name.h"
#include "image/page_geometry.h"
#include "pages/timestamp.h"
#include "documents/document_work.h"
#include "engine/pdfium.h"
#include "interface/archive_entry.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace morvane {

namespace {

// The time stamp of the listing: the last-write time of the working copy, which
// carries the source's, read while the engine still has the document open.
// False when the copy cannot be opened; a copy whose time cannot be read after
// it was opened gives the time stamp of 1970-01-01 00:00:00 UTC.
bool ReadListingTime(const DocumentWork& work, int64_t* timestamp) {
    FILETIME written;
    switch (work.ReadCopyTime(&written)) {
    case CopyTime::kUnopenable:
        return false;
    case CopyTime::kUnreadable:
        *timestamp = 0;
        return true;
    case CopyTime::kRead:
        break;
    }
    *timestamp = RecordTimestamp((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
    return true;
}

// Width and height in points; 0 x 0 for a page the engine cannot load. The page
// is closed again at once.
void MeasurePoints(FPDF_DOCUMENT document, int index, double* width, double* height) {
    ScopedPage page(FPDF_LoadPage(document, index));
    *width = page ? FPDF_GetPageWidth(page.get()) : 0.0;
    *height = page ? FPDF_GetPageHeight(page.get()) : 0.0;
}

// Fast mode: the same size, rotation included, from the page tree alone, with
// no page loaded and no content parsed; 0 x 0 when it cannot be read.
void MeasurePointsUnloaded(FPDF_DOCUMENT document, int index, double* width, double* height) {
    FS_SIZEF size = {};
    bool known = FPDF_GetPageSizeByIndexF(document, index, &size) != 0;
    *width = known ? size.width : 0.0;
    *height = known ? size.height : 0.0;
}

// The start of the work as a listing tells it: no copy is a read error.
Outcome StartListing(DocumentWork& work) {
    switch (work.Start(PromptUse::kAllowed)) {
    case Started::kOpen:
        return Outcome::kDone;
    case Started::kNoCopy:
        return Outcome::kReadError;
    case Started::kNoMemory:
        return Outcome::kOutOfMemory;
    case Started::kNotOpened:
    case Started::kNoPages:
        break;
    }
    return Outcome::kNotHandled;
}

// The record of page i as every listing has it.
void FillRecord(DocumentWork& work, const wchar_t* stem, size_t stemLength, int i, const PageScale& scale,
                int64_t timestamp, ArchiveEntryW* record) {
    memcpy(record->method, "pdf", 3);
    record->position = static_cast<ArchiveSize>(i);
    double width = 0;
    double height = 0;
    (work.fast() ? MeasurePointsUnloaded : MeasurePoints)(work.DocumentToSize(i), i, &width, &height);
    // At most 2^31 - 1 (page_geometry.h): it fits the 32-bit field of a 32-bit host.
    record->filesize = static_cast<ArchiveSize>(ListedImageSize(MeasurePage(width, height, scale)));
    record->compsize = record->filesize;
    record->timestamp = static_cast<ArchiveTime>(timestamp);  // in the 32-bit range (timestamp.h)
    FormatMemberName(stem, stemLength, i, record->filename);
    // path, crc and the reserved bytes stay zero; so does the terminator after the last page.
}

}  // namespace

Outcome BuildListing(DocumentWork& work, ListingBlock* listing) {
    listing->Reset();
    Outcome started = StartListing(work);
    if (started != Outcome::kDone) return started;
    int count = work.pageCount();
    PageScale scale = work.Scale();
    // Fast mode: the same file in the same state, the same path and scale give
    // the same bytes as last time.
    if (ListingBlock again = work.ListingBuiltBefore()) {
        work.HandOut(again.bytes());
        *listing = static_cast<ListingBlock&&>(again);
        return Outcome::kDone;
    }

    ListingBlock block = ListingBlock::ForRecords(static_cast<SIZE_T>(count));
    if (!block) return Outcome::kOutOfMemory;

    int64_t timestamp = 0;
    if (!ReadListingTime(work, &timestamp)) return Outcome::kReadError;

    size_t stemLength = 0;
    const wchar_t* stem = MemberStem(work.sourcePath(), &stemLength);
    ArchiveEntryW* records = block.records();
    for (int i = 0; i < count; ++i) FillRecord(work, stem, stemLength, i, scale, timestamp, &records[i]);

    work.RememberListing(block);
    work.HandOut(block.bytes());
    *listing = static_cast<ListingBlock&&>(block);
    return Outcome::kDone;
}

Outcome BuildMemberRecord(DocumentWork& work, ArchiveEntryW* entry, int* pageCount) {
    if (pageCount) *pageCount = -1;
    Outcome started = StartListing(work);
    if (started != Outcome::kDone) return started;
    if (pageCount) *pageCount = work.pageCount();
    const uint64_t position = static_cast<uint64_t>(entry->position);
    if (position >= static_cast<uint64_t>(work.pageCount())) return Outcome::kNotServed;  // as from a new listing
    int64_t timestamp = 0;
    if (!ReadListingTime(work, &timestamp)) {
        if (pageCount) *pageCount = -1;
        return Outcome::kReadError;
    }
    size_t stemLength = 0;
    const wchar_t* stem = MemberStem(work.sourcePath(), &stemLength);
    ArchiveEntryW record{};
    FillRecord(work, stem, stemLength, static_cast<int>(position), work.Scale(), timestamp, &record);
    *entry = record;
    return Outcome::kDone;
}

}  // namespace morvane
