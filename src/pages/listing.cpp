#include "pages/listing.h"

#include <cstring>

#include "pages/member_name.h"
#include "pages/page_geometry.h"
#include "pages/timestamp.h"
#include "pdf/document_work.h"
#include "pdf/pdfium.h"
#include "plugin/archive_entry.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace {

// The last-write time of the working copy, which carries the source's. Opened
// while the engine still has the document open (the engine only reads it).
// False when the copy cannot be opened; a copy whose time cannot be read after
// it was opened gives the time stamp of 1970-01-01 00:00:00 UTC.
bool ReadCopyTime(const wchar_t* copyPath, int64_t* timestamp) {
    win::UniqueFile file(CreateFileW(copyPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.valid()) return false;
    FILETIME written;
    if (!GetFileTime(file.get(), nullptr, nullptr, &written)) {
        *timestamp = 0;
        return true;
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

constexpr DocumentWorkKind kListing = {1, kResultReadError, FolderRemoval::kOnSuccess};

}  // namespace

int BuildListing(const wchar_t* sourcePath, HLOCAL* listing) {
    *listing = nullptr;

    // Declared in the order of acquisition, so every path closes down the other
    // way round: listing block, then the document work.
    DocumentWork work;
    int rc = work.Begin(sourcePath, kListing);
    if (rc != kResultSuccess) return rc;
    int count = work.pageCount();

    win::UniqueLocal block(
        LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, (static_cast<SIZE_T>(count) + 1) * sizeof(ArchiveEntryW)));
    if (!block) return kResultOutOfMemory;

    int64_t timestamp = 0;
    if (!ReadCopyTime(work.copyPath(), &timestamp)) return kResultReadError;
    unsigned dpi = ReadDpi();

    size_t stemLength = 0;
    const wchar_t* stem = MemberStem(sourcePath, &stemLength);
    auto* records = block.as<ArchiveEntryW>();
    for (int i = 0; i < count; ++i) {
        ArchiveEntryW& record = records[i];
        memcpy(record.method, "pdf", 3);
        record.position = static_cast<uint64_t>(i);
        double width = 0;
        double height = 0;
        MeasurePoints(work.document(), i, &width, &height);
        record.filesize = ListedImageSize(MeasurePage(width, height, dpi));
        record.compsize = record.filesize;
        record.timestamp = timestamp;
        FormatMemberName(stem, stemLength, i, record.filename);
        // path, crc and the reserved bytes stay zero; so does the terminator after the last page.
    }

    work.Succeeded();
    *listing = block.release();
    return kResultSuccess;
}
