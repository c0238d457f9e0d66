#include "pages/render.h"

#include <climits>
#include <cstring>

#include "pages/bmp_header.h"
#include "pages/page_geometry.h"
#include "pdf/document_lock.h"
#include "pdf/open_document.h"
#include "pdf/pdfium.h"
#include "pdf/working_copy.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace {
constexpr FPDF_DWORD kWhite = 0x00FFFFFF;
constexpr int kNoRotation = 0;
constexpr int kNoRenderFlags = 0;  // annotations are not drawn
}  // namespace

int RenderPageImage(const wchar_t* sourcePath, uint64_t pageIndex, HLOCAL* image) {
    auto guard = DocumentLock().lock();
    // Declared in the order of acquisition, so every path closes down the other
    // way round: image block, bitmap, page, document, working copy.
    WorkingCopy copy;
    if (!copy.Make(sourcePath)) return kResultNotHandled;
    ScopedDocument document(OpenDocument(copy.path(), 1));
    if (!document) return kResultNotHandled;
    int count = FPDF_GetPageCount(document.get());
    if (count < 1) return kResultNotHandled;
    // From here on the working folder goes with the copy when nothing else is in it.
    copy.RemoveFolderOnExit();

    unsigned dpi = ReadDpi();
    // An index the engine's int cannot hold names no page either.
    if (pageIndex >= static_cast<uint64_t>(count)) return kResultNotHandled;
    ScopedPage page(FPDF_LoadPage(document.get(), static_cast<int>(pageIndex)));
    if (!page) return kResultNotHandled;
    double width = FPDF_GetPageWidth(page.get());
    double height = FPDF_GetPageHeight(page.get());
    PageGeometry geometry = MeasurePage(width, height, dpi);
    if (!geometry.renderable) return kResultNotHandled;

    ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR, nullptr, 0));
    if (!bitmap) return kResultNotHandled;
    FPDFBitmap_FillRect(bitmap.get(), 0, 0, geometry.width, geometry.height, kWhite);
    FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, geometry.width, geometry.height, kNoRotation,
                          kNoRenderFlags);
    // BGR rows of the engine are 4-byte aligned like BMP rows, top row first:
    // its first stride * H bytes are the image's pixel block.
    const void* pixels = FPDFBitmap_GetBuffer(bitmap.get());
    if (!pixels) return kResultNotHandled;

    win::UniqueLocal block(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(geometry.imageLength)));
    if (!block) return kResultOutOfMemory;
    auto* bytes = block.as<unsigned char>();
    BmpHeaders headers = MakeBmpHeaders(geometry);
    memcpy(bytes, &headers, sizeof headers);
    memcpy(bytes + kBmpHeadersSize, pixels, static_cast<size_t>(geometry.imageLength - kBmpHeadersSize));

    *image = block.release();
    return kResultSuccess;
}
