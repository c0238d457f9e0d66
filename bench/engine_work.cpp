/*
 * Opens PDF documents with PDFium, by path or through a read callback, and renders pages or walks
 * their sizes so that callers can time the work. Rendering follows one path: load the page,
 * measure it with MeasurePage, give up when the geometry is not renderable, create a BGR bitmap,
 * fill it, draw. Functions that hand back an image build it in a block of their own and move it
 * out only when complete, so a failure leaves the caller's handle as it was. The annotated
 * variants draw through a form-fill environment that the caller made beforehand.
 */
#include "engine_work.h"

#include <cstdio>
#include <cstring>

#include "bench_context.h"
#include "clock.h"
#include "image/bmp_header.h"
#include "image/page_geometry.h"

using namespace morvane;

namespace {
// The top byte is the alpha of an ARGB colour; the bitmaps filled here are BGR and have none.
constexpr FPDF_DWORD kWhite = 0x00FFFFFF;

// Header and the engine's pixel rows (4-byte aligned, top row first, like the
// BMP's) into a new image block.
bool ImageFromBitmap(const PageGeometry& geometry, FPDF_BITMAP bitmap, win::UniqueLocal& image) {
    const void* pixels = FPDFBitmap_GetBuffer(bitmap);
    if (!pixels) return false;
    win::UniqueLocal block(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(geometry.imageLength)));
    if (!block) return false;
    BmpHeaders headers = MakeBmpHeaders(geometry);
    memcpy(block.as<unsigned char>(), &headers, sizeof headers);
    // The rows are copied in one piece, so this relies on the engine's stride for its own bitmap
    // being the same as the stride of the BMP rows.
    memcpy(block.as<unsigned char>() + kBmpHeadersSize, pixels,
           static_cast<size_t>(geometry.imageLength - kBmpHeadersSize));
    image = std::move(block);
    return true;
}

void Render(FPDF_BITMAP bitmap, FPDF_PAGE page, const PageGeometry& geometry) {
    // The page is drawn over whatever the bitmap holds, and memory from LMEM_FIXED is not cleared,
    // so without the fill the unpainted parts of a page would show leftover bytes.
    FPDFBitmap_FillRect(bitmap, 0, 0, geometry.width, geometry.height, kWhite);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, geometry.width, geometry.height, 0, 0);
}

void RenderAnnotated(FPDF_BITMAP bitmap, FPDF_PAGE page, FPDF_FORMHANDLE form, const PageGeometry& geometry) {
    FPDFBitmap_FillRect(bitmap, 0, 0, geometry.width, geometry.height, kWhite);
    FPDF_RenderPageBitmap(bitmap, page, 0, 0, geometry.width, geometry.height, 0, FPDF_ANNOT);
    // The form fields go on top of the finished page, so this has to come after the render. With a
    // null form the step is skipped and the page keeps only what the call above drew.
    if (form) FPDF_FFLDraw(form, bitmap, page, 0, 0, geometry.width, geometry.height, 0, FPDF_ANNOT);
}

// The engine keeps the record's address while an environment lives.
FPDF_FORMFILLINFO g_plainFormInfo = {1, {}, nullptr, 0, {}, {}};

}  // namespace

std::string Utf8(const std::wstring& text) {
    // With -1 as the length the result includes the terminating zero: "abc" gives n = 4 and a
    // string of 3 characters, whose own terminator the second call writes again. Empty text gives
    // n = 1 and needs no second call; a failed conversion gives n = 0 and an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// PDFium calls this with m_Param, the file handle. The offset travels in the OVERLAPPED, so no
// read depends on where the last one ended, and since the handle was opened without
// FILE_FLAG_OVERLAPPED the read is finished on return. A short read is reported as a failure.
// OffsetHigh can stay 0 because Open refuses files that would need it.
int CallbackDocument::ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    OVERLAPPED at = {};
    at.Offset = position;
    DWORD read = 0;
    return ReadFile(static_cast<HANDLE>(param), buffer, size, &read, &at) && read == size ? 1 : 0;
}

bool CallbackDocument::Open(const std::wstring& path) {
    // The old document has to go first: it reads through file_ and access_, which are replaced
    // below.
    document_.reset();
    file_.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER length;
    // m_FileLen has 32 bits on Windows, so longer files are refused; cut to 32 bits, 5 GB would
    // pass for 1 GB.
    if (!file_.valid() || !GetFileSizeEx(file_.get(), &length) || length.QuadPart >= 0xFFFFFFFFll) return false;
    access_.m_FileLen = static_cast<unsigned long>(length.QuadPart);
    access_.m_GetBlock = &CallbackDocument::ReadBlock;
    access_.m_Param = file_.get();
    document_.reset(FPDF_LoadCustomDocument(&access_, nullptr));
    pages_ = document_ ? FPDF_GetPageCount(document_.get()) : 0;
    return document_ && pages_ > 0;
}

bool RenderIntoImage(FPDF_DOCUMENT document, int index, unsigned dpi, win::UniqueLocal& image) {
    ScopedPage page(FPDF_LoadPage(document, index));
    if (!page) return false;
    PageGeometry geometry = MeasurePage(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
    if (!geometry.renderable) return false;
    win::UniqueLocal block(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(geometry.imageLength)));
    if (!block) return false;
    BmpHeaders headers = MakeBmpHeaders(geometry);
    memcpy(block.as<unsigned char>(), &headers, sizeof headers);
    ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR,
                                            block.as<unsigned char>() + kBmpHeadersSize, geometry.stride));
    if (!bitmap) return false;
    Render(bitmap.get(), page.get(), geometry);
    // The bitmap points into block, so it is destroyed before the block passes to the caller.
    bitmap.reset();
    image = std::move(block);
    return true;
}

bool PathDocument::Open(const std::wstring& path) {
    document_.reset(FPDF_LoadDocument(Utf8(path).c_str(), nullptr));
    pages_ = document_ ? FPDF_GetPageCount(document_.get()) : 0;
    return document_ && pages_ > 0;
}

bool RenderFirstByPath(const std::string& utf8Path, int index, unsigned dpi, win::UniqueLocal& image) {
    ScopedDocument document(FPDF_LoadDocument(utf8Path.c_str(), nullptr));
    return document && RenderIntoImage(document.get(), index, dpi, image);
}

bool RenderWithOpen(const std::string& utf8Path, int index, unsigned dpi, win::UniqueLocal& image) {
    ScopedDocument document(FPDF_LoadDocument(utf8Path.c_str(), nullptr));
    if (!document) return false;
    ScopedPage page(FPDF_LoadPage(document.get(), index));
    if (!page) return false;
    PageGeometry geometry = MeasurePage(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
    if (!geometry.renderable) return false;
    // A null buffer and stride 0 make the engine allocate the rows itself. ImageFromBitmap copies
    // them out while the bitmap still exists; bitmap, page and document then close in that order
    // on return.
    ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR, nullptr, 0));
    if (!bitmap) return false;
    Render(bitmap.get(), page.get(), geometry);
    return ImageFromBitmap(geometry, bitmap.get(), image);
}

int WalkLoadingPages(const std::string& utf8Path) {
    ScopedDocument document(FPDF_LoadDocument(utf8Path.c_str(), nullptr));
    if (!document) return -1;
    int count = FPDF_GetPageCount(document.get());
    // Nothing reads the sum; volatile keeps the additions from being optimised away.
    volatile double sum = 0;
    for (int i = 0; i < count; ++i) {
        ScopedPage page(FPDF_LoadPage(document.get(), i));
        if (page) sum = sum + FPDF_GetPageWidth(page.get()) + FPDF_GetPageHeight(page.get());
    }
    return count;
}

int WalkSizes(FPDF_DOCUMENT document, unsigned dpi) {
    int count = FPDF_GetPageCount(document);
    volatile uint64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        FS_SIZEF size = {};
        // A page whose size cannot be read adds nothing to the sum but still counts in the result,
        // which is the document's page count.
        if (FPDF_GetPageSizeByIndexF(document, i, &size))
            sum = sum + ListedImageSize(MeasurePage(size.width, size.height, dpi));
    }
    return count;
}

void RenderAllPages(FPDF_DOCUMENT document, unsigned dpi, int pages) {
    // The default of -1 means the whole document, while 0 renders nothing. Pages that cannot be
    // loaded, measured or given a bitmap are skipped without a word, so a time taken around this
    // call does not prove that count pages were drawn.
    int count = pages >= 0 ? pages : FPDF_GetPageCount(document);
    for (int i = 0; i < count; ++i) {
        ScopedPage page(FPDF_LoadPage(document, i));
        if (!page) continue;
        PageGeometry geometry = MeasurePage(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
        if (!geometry.renderable) continue;
        ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR, nullptr, 0));
        if (bitmap) Render(bitmap.get(), page.get(), geometry);
    }
}

FPDF_FORMHANDLE StartPlainFormFill(FPDF_DOCUMENT document) {
    return FPDFDOC_InitFormFillEnvironment(document, &g_plainFormInfo);
}

void RenderAllPagesAnnotated(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, unsigned dpi, int pages) {
    for (int i = 0; i < pages; ++i) {
        ScopedPage page(FPDF_LoadPage(document, i));
        if (!page) continue;
        // Declared after page and therefore destroyed before it, so the environment lets go of the
        // page while it is still loaded.
        FormPage known(page.get(), form);
        PageGeometry geometry = MeasurePage(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
        if (!geometry.renderable) continue;
        ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR, nullptr, 0));
        if (bitmap) RenderAnnotated(bitmap.get(), page.get(), form, geometry);
    }
}

bool RenderAnnotatedIntoImage(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, int index, unsigned dpi,
                              win::UniqueLocal& image) {
    ScopedPage page(FPDF_LoadPage(document, index));
    if (!page) return false;
    FormPage known(page.get(), form);
    PageGeometry geometry = MeasurePage(FPDF_GetPageWidth(page.get()), FPDF_GetPageHeight(page.get()), dpi);
    if (!geometry.renderable) return false;
    // Zeroed: the fill bytes at the end of each row stay zero, as the plug-in's are.
    win::UniqueLocal block(LocalAlloc(LPTR, static_cast<SIZE_T>(geometry.imageLength)));
    if (!block) return false;
    BmpHeaders headers = MakeBmpHeaders(geometry);
    memcpy(block.as<unsigned char>(), &headers, sizeof headers);
    ScopedBitmap bitmap(FPDFBitmap_CreateEx(geometry.width, geometry.height, FPDFBitmap_BGR,
                                            block.as<unsigned char>() + kBmpHeadersSize, geometry.stride));
    if (!bitmap) return false;
    RenderAnnotated(bitmap.get(), page.get(), form, geometry);
    bitmap.reset();
    image = std::move(block);
    return true;
}

double TimeFileCopy(const std::wstring& path, double* copyAlone) {
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp)) return -1;
    std::wstring target = std::wstring(temp) + L"morvane-bench-copy.pdf";
    DeleteFileW(target.c_str());  // left over from a run that was stopped
    // Fail-if-exists, as the plug-in makes its working copies: under Wine,
    // overwriting allowed makes both the copy and its deletion slower.
    double t0 = Now();
    BOOL copied = CopyFileW(path.c_str(), target.c_str(), TRUE);
    if (copyAlone) *copyAlone = Now() - t0;
    BOOL deleted = DeleteFileW(target.c_str());
    double t = Now() - t0;
    // A failed deletion gives -1 as well, although copyAlone has been filled in by then.
    return copied && deleted ? t : -1;
}

bool OpenForBench(const std::wstring& file, std::string& name, double& megabytes, PathDocument& byPath) {
    // name is set only once this succeeds, which is why the first message prints the path and the
    // second the name.
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return false;
    }
    if (!byPath.Open(file)) {
        fprintf(stderr, "morvane-bench: %s: the engine does not open it\n", name.c_str());
        return false;
    }
    return true;
}
