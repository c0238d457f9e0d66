#include "pages/render.h"

#include <climits>
#include <cstring>

#include "image/bmp_header.h"
#include "image/page_geometry.h"
#include "documents/document_work.h"
#include "engine/form_fill.h"
#include "engine/pdfium.h"
#include "engine/stepped_render.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace morvane {

namespace {
constexpr FPDF_DWORD kWhite = 0x00FFFFFF;
constexpr int kNoRotation = 0;
constexpr int kNoRenderFlags = 0;  // annotations are not drawn

// The page to draw: with annotations (annots=1), and then with the
// document's form-fill environment, which may be null; in steps with pause
// when it is not null.
struct PageToDraw {
    FPDF_PAGE page;
    bool annotations;
    FPDF_FORMHANDLE form;
    IFSDK_PAUSE* pause;
};

// False when the pause stopped the drawing.
bool Draw(FPDF_BITMAP bitmap, const PageToDraw& page, const PageGeometry& geometry) {
    FPDFBitmap_FillRect(bitmap, 0, 0, geometry.width, geometry.height, kWhite);
    if (page.annotations)
        return DrawAnnotatedPage(bitmap, page.page, page.form, geometry.width, geometry.height, page.pause);
    if (page.pause)
        return RenderPageInSteps(bitmap, page.page, geometry.width, geometry.height, kNoRenderFlags, page.pause);
    FPDF_RenderPageBitmap(bitmap, page.page, 0, 0, geometry.width, geometry.height, kNoRotation, kNoRenderFlags);
    return true;
}

// The engine draws straight into the image's pixel rows, so the pixels exist
// once (both modes). The fill bytes at the end of each row are zero, as the
// engine's own bitmaps have them.
Outcome RenderInPlace(const PageToDraw& page, const PageGeometry& geometry, HLOCAL* image, win::UniqueLocal spare) {
    const SIZE_T length = static_cast<SIZE_T>(geometry.imageLength);
    win::UniqueLocal block;
    if (spare && LocalSize(spare.get()) == length) {
        block = static_cast<win::UniqueLocal&&>(spare);
    } else {
        spare.reset();  // before the new block: the two are never held at once
        block.reset(LocalAlloc(LMEM_FIXED, length));
    }
    if (!block) return Outcome::kOutOfMemory;
    auto* bytes = block.as<unsigned char>();
    BmpHeaders headers = MakeBmpHeaders(geometry);
    memcpy(bytes, &headers, sizeof headers);
    unsigned char* rows = bytes + kBmpHeadersSize;
    size_t pixelBytes = 3 * static_cast<size_t>(geometry.width);
    size_t fill = static_cast<size_t>(geometry.stride) - pixelBytes;
    for (int32_t y = 0; fill > 0 && y < geometry.height; ++y)
        memset(rows + static_cast<size_t>(y) * geometry.stride + pixelBytes, 0, fill);
    {
        ScopedBitmap bitmap(
            FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR, rows, geometry.stride));
        if (!bitmap) return Outcome::kOutOfMemory;
        if (!Draw(bitmap.get(), page, geometry)) return Outcome::kNotHandled;
    }
    *image = block.release();
    return Outcome::kDone;
}

}  // namespace

Outcome RenderPageImage(DocumentWork& work, uint64_t pageIndex, HLOCAL* image, win::UniqueLocal spare) {
    // Declared in the order of acquisition, so every path closes down the other
    // way round: the page's form-fill hold, page, then (the caller's) document
    // work with its form-fill environment (image block and bitmap are scoped
    // inside the renderers).
    switch (work.Start(PromptUse::kAllowed)) {
    case Started::kOpen:
        break;
    case Started::kNoMemory:
        return Outcome::kOutOfMemory;
    case Started::kNoCopy:
    case Started::kNotOpened:
    case Started::kNoPages:
        return Outcome::kNotHandled;
    }
    int count = work.pageCount();

    PageScale scale = work.Scale();
    // An index the engine's int cannot hold names no page either.
    if (pageIndex >= static_cast<uint64_t>(count)) return Outcome::kNotHandled;
    // annots=1: the document's form-fill environment first, then the page.
    const bool annotations = work.Annotations();
    FPDF_FORMHANDLE form = annotations ? work.FormFill() : nullptr;
    FPDF_DOCUMENT document = work.DocumentToDraw(static_cast<int>(pageIndex));
    // The spare goes (or becomes the image) during the work, which counted it
    // as there at its start.
    if (spare) work.GiveBack(LocalSize(spare.get()));
    Outcome rendered = DrawPageImage(document, form, static_cast<int>(pageIndex), scale, annotations, image,
                                     static_cast<win::UniqueLocal&&>(spare));
    if (rendered == Outcome::kDone) work.HandOut(LocalSize(*image));
    return rendered;
}

Outcome DrawPageImage(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, int pageIndex, const PageScale& scale,
                      bool annotations, HLOCAL* image, win::UniqueLocal spare, IFSDK_PAUSE* pause) {
    ScopedPage page(FPDF_LoadPage(document, pageIndex));
    if (!page) return Outcome::kNotHandled;
    double width = FPDF_GetPageWidth(page.get());
    double height = FPDF_GetPageHeight(page.get());
    PageGeometry geometry = MeasurePage(width, height, scale);
    if (!geometry.renderable) return Outcome::kNotHandled;

    PageToDraw toDraw = {page.get(), annotations, form, pause};
    FormPage formPage(toDraw.page, toDraw.form);
    return RenderInPlace(toDraw, geometry, image, static_cast<win::UniqueLocal&&>(spare));
}

}  // namespace morvane
