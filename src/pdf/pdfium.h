// Our declarations of the PDFium functions the module calls, imported by name
// from pdfium.dll (import library made from pdfium.def). Only these are used.
#pragma once
#include <memory>
#include <type_traits>

extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;

enum : int { FPDFBitmap_BGR = 2 };            // 3 bytes per pixel: blue, green, red
enum : unsigned long { FPDF_ERR_PASSWORD = 4 };  // password needed or wrong

void FPDF_InitLibrary();
FPDF_DOCUMENT FPDF_LoadDocument(const char* file_path, const char* password);  // path in UTF-8
unsigned long FPDF_GetLastError();
int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
double FPDF_GetPageWidth(FPDF_PAGE page);
double FPDF_GetPageHeight(FPDF_PAGE page);
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
void FPDF_ClosePage(FPDF_PAGE page);
void FPDF_CloseDocument(FPDF_DOCUMENT document);

}  // extern "C"

// One owner per engine handle kind. Declared in acquisition order (document,
// page, bitmap), they close bitmap, page and document in that order on scope exit.
struct DocumentCloser { void operator()(FPDF_DOCUMENT d) const { FPDF_CloseDocument(d); } };
struct PageCloser { void operator()(FPDF_PAGE p) const { FPDF_ClosePage(p); } };
struct BitmapDestroyer { void operator()(FPDF_BITMAP b) const { FPDFBitmap_Destroy(b); } };

using ScopedDocument = std::unique_ptr<std::remove_pointer_t<FPDF_DOCUMENT>, DocumentCloser>;
using ScopedPage = std::unique_ptr<std::remove_pointer_t<FPDF_PAGE>, PageCloser>;
using ScopedBitmap = std::unique_ptr<std::remove_pointer_t<FPDF_BITMAP>, BitmapDestroyer>;
