#include "pages/render.h"

#include <climits>
#include <cstring>

#include "pages/bmp_header.h"
#include "pages/page_geometry.h"
#include "pdf/document_work.h"
#include "pdf/pdfium.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace {
constexpr FPDF_DWORD kWhite = 0x00FFFFFF;
constexpr int kNoRotation = 0;
constexpr int kNoRenderFlags = 0;  // annotations are not drawn
constexpr DocumentWorkKind kRendering = {1, kResultNotHandled, FolderRemoval::kOncePaged};
}  // namespace

int RenderPageImage(const wchar_t* sourcePath, uint64_t pageIndex, HLOCAL* image) {
    // Declared in the order of acquisition, so every path closes down the other
    // way round: image block, bitmap, page, then the document work.
    DocumentWork work;
    int rc = work.Begin(sourcePath, kRendering);
    if (rc != kResultSuccess) return rc;
    int count = work.pageCount();

    unsigned dpi = ReadDpi();
    // An index the engine's int cannot hold names no page either.
    if (pageIndex >= static_cast<uint64_t>(count)) return kResultNotHandled;
    ScopedPage page(FPDF_LoadPage(work.document(), static_cast<int>(pageIndex)));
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
