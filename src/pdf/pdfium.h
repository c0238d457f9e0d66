// Our declarations of the PDFium functions the module calls, imported by name
// from pdfium.dll (import library made from pdfium.def). Only these are used.
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>

// The engine's functions use the C calling convention in both builds: the
// 32-bit pdfium.dll we ship exports them undecorated and returns with a plain
// `ret` (cdecl), as its 64-bit build does; so does the file-access callback.
extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;

enum : int { FPDFBitmap_BGR = 2 };            // 3 bytes per pixel: blue, green, red
enum : unsigned long { FPDF_ERR_PASSWORD = 4 };  // password needed or wrong

// A document read through the embedder's callback instead of a path. The engine
// keeps the record and calls m_GetBlock until the document is closed.
struct FPDF_FILEACCESS {
    unsigned long m_FileLen;  // 32 bits on Windows: documents below 4 GiB
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    void* m_Param;
};

struct FS_SIZEF {
    float width;
    float height;
};

void FPDF_InitLibrary();
FPDF_DOCUMENT FPDF_LoadDocument(const char* file_path, const char* password);  // path in UTF-8
FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* file_access, const char* password);
unsigned long FPDF_GetLastError();
int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
double FPDF_GetPageWidth(FPDF_PAGE page);
double FPDF_GetPageHeight(FPDF_PAGE page);
// The size of a page without loading it (its content is not parsed); rotation included.
FPDF_BOOL FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT document, int page_index, FS_SIZEF* size);
FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                           int size_x, int size_y, int rotate, int flags);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
void FPDF_ClosePage(FPDF_PAGE page);
void FPDF_CloseDocument(FPDF_DOCUMENT document);

}  // extern "C"

#ifdef _WIN64
static_assert(sizeof(FPDF_FILEACCESS) == 24, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_GetBlock) == 8, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_Param) == 16, "FPDF_FILEACCESS layout");
#else
static_assert(sizeof(FPDF_FILEACCESS) == 12, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_GetBlock) == 4, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_Param) == 8, "FPDF_FILEACCESS layout");
#endif
static_assert(sizeof(FS_SIZEF) == 8, "FS_SIZEF layout");

// One owner per engine handle kind. Declared in acquisition order (document,
// page, bitmap), they close bitmap, page and document in that order on scope exit.
struct DocumentCloser { void operator()(FPDF_DOCUMENT d) const { FPDF_CloseDocument(d); } };
struct PageCloser { void operator()(FPDF_PAGE p) const { FPDF_ClosePage(p); } };
struct BitmapDestroyer { void operator()(FPDF_BITMAP b) const { FPDFBitmap_Destroy(b); } };

using ScopedDocument = std::unique_ptr<std::remove_pointer_t<FPDF_DOCUMENT>, DocumentCloser>;
using ScopedPage = std::unique_ptr<std::remove_pointer_t<FPDF_PAGE>, PageCloser>;
using ScopedBitmap = std::unique_ptr<std::remove_pointer_t<FPDF_BITMAP>, BitmapDestroyer>;
