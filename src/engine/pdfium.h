// Our declarations of the PDFium functions the module calls, imported by name
// from the module's engine, pdfium-morvane.dll (the engine's pdfium.dll under a
// name of the module's own; import library made from pdfium.def). Only these
// are used.
#pragma once
#include <cstddef>
#include <memory>
#include <type_traits>

// The engine's functions use the C calling convention in both builds: the
// 32-bit engine we ship exports them undecorated and returns with a plain
// `ret` (cdecl), as its 64-bit build does; so does the file-access callback.
// The callbacks of the form-fill record carry no convention of their own in
// the engine's headers either (cdecl); the module sets none of them. Nor
// does the pause record's NeedToPauseNow (cdecl), which the module sets.
extern "C" {

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;

enum : int { FPDFBitmap_BGR = 2 };            // 3 bytes per pixel: blue, green, red
enum : unsigned long { FPDF_ERR_PASSWORD = 4 };  // password needed or wrong
enum : int { FPDF_ANNOT = 0x01 };             // render flag: annotations drawn

// A document read through the embedder's callback instead of a path. The engine
// keeps the record and calls m_GetBlock until the document is closed.
struct FPDF_FILEACCESS {
    unsigned long m_FileLen;  // 32 bits on Windows: documents below 4 GiB
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    void* m_Param;
};

// The embedder's side of the form-fill environment, as the engine's headers
// of the version we ship lay it out. Only version and the null callbacks are
// used: version 1 asks the engine to call nothing beyond the stable
// interface, and the module draws forms without any callback. The engine
// keeps a pointer to the record for the life of the environment.
typedef void (*FPDF_FormFillCallback)();  // any of the callbacks; all left null
struct FPDF_FORMFILLINFO {
    int version;
    // Version 1: Release, FFI_Invalidate, FFI_OutputSelectedRect,
    // FFI_SetCursor, FFI_SetTimer, FFI_KillTimer, FFI_GetLocalTime,
    // FFI_OnChange, FFI_GetPage, FFI_GetCurrentPage, FFI_GetRotation,
    // FFI_ExecuteNamedAction, FFI_SetTextFieldFocus, FFI_DoURIAction,
    // FFI_DoGoToAction; then the JavaScript platform (IPDF_JSPLATFORM*).
    FPDF_FormFillCallback version1[15];
    void* m_pJsPlatform;
    // Version 2.
    FPDF_BOOL xfa_disabled;
    // FFI_DisplayCaret, FFI_GetCurrentPageIndex, FFI_SetCurrentPage,
    // FFI_GotoURL, FFI_GetPageViewRect, FFI_PageEvent, FFI_PopupMenu,
    // FFI_OpenFile, FFI_EmailTo, FFI_UploadTo, FFI_GetPlatform,
    // FFI_GetLanguage, FFI_DownloadFromURL, FFI_PostRequestURL,
    // FFI_PutRequestURL.
    FPDF_FormFillCallback version2[15];
    // Version 3: FFI_OnFocusChange, FFI_DoURIActionWithKeyboardModifier.
    FPDF_FormFillCallback version3[2];
};

// A render in steps (FPDF_RenderPageBitmap_Start): between steps the engine
// asks NeedToPauseNow, on the thread that drew, whether to stop for now.
struct IFSDK_PAUSE {
    int version;  // 1
    FPDF_BOOL (*NeedToPauseNow)(IFSDK_PAUSE* pThis);
    void* user;
};
enum : int { FPDF_RENDER_TOBECONTINUED = 1 };  // stopped at a pause: continued or closed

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
int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                int size_y, int rotate, int flags, IFSDK_PAUSE* pause);
int FPDF_RenderPage_Continue(FPDF_PAGE page, IFSDK_PAUSE* pause);
void FPDF_RenderPage_Close(FPDF_PAGE page);
void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
void FPDF_ClosePage(FPDF_PAGE page);
void FPDF_CloseDocument(FPDF_DOCUMENT document);
FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo);
void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE form);
void FORM_OnAfterLoadPage(FPDF_PAGE page, FPDF_FORMHANDLE form);
void FORM_OnBeforeClosePage(FPDF_PAGE page, FPDF_FORMHANDLE form);
void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                  int size_y, int rotate, int flags);

}  // extern "C"

namespace morvane {

#ifdef _WIN64
static_assert(sizeof(FPDF_FILEACCESS) == 24, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_GetBlock) == 8, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_Param) == 16, "FPDF_FILEACCESS layout");
#else
static_assert(sizeof(FPDF_FILEACCESS) == 12, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_GetBlock) == 4, "FPDF_FILEACCESS layout");
static_assert(offsetof(FPDF_FILEACCESS, m_Param) == 8, "FPDF_FILEACCESS layout");
#endif
#ifdef _WIN64
static_assert(sizeof(FPDF_FORMFILLINFO) == 280, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version1) == 8, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, m_pJsPlatform) == 128, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, xfa_disabled) == 136, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version2) == 144, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version3) == 264, "FPDF_FORMFILLINFO layout");
#else
static_assert(sizeof(FPDF_FORMFILLINFO) == 140, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version1) == 4, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, m_pJsPlatform) == 64, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, xfa_disabled) == 68, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version2) == 72, "FPDF_FORMFILLINFO layout");
static_assert(offsetof(FPDF_FORMFILLINFO, version3) == 132, "FPDF_FORMFILLINFO layout");
#endif
#ifdef _WIN64
static_assert(sizeof(IFSDK_PAUSE) == 24, "IFSDK_PAUSE layout");
static_assert(offsetof(IFSDK_PAUSE, NeedToPauseNow) == 8, "IFSDK_PAUSE layout");
static_assert(offsetof(IFSDK_PAUSE, user) == 16, "IFSDK_PAUSE layout");
#else
static_assert(sizeof(IFSDK_PAUSE) == 12, "IFSDK_PAUSE layout");
static_assert(offsetof(IFSDK_PAUSE, NeedToPauseNow) == 4, "IFSDK_PAUSE layout");
static_assert(offsetof(IFSDK_PAUSE, user) == 8, "IFSDK_PAUSE layout");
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

// The form-fill environment of a document: made after the document, ended
// before it is closed.
struct FormFillExit { void operator()(FPDF_FORMHANDLE f) const { FPDFDOC_ExitFormFillEnvironment(f); } };
using ScopedFormFill = std::unique_ptr<std::remove_pointer_t<FPDF_FORMHANDLE>, FormFillExit>;

// A loaded page known to the form-fill environment: declared after the page,
// it tells the environment before the page is closed.
class FormPage {
public:
    FormPage(FPDF_PAGE page, FPDF_FORMHANDLE form) : page_(page), form_(form) {
        if (page_ && form_) FORM_OnAfterLoadPage(page_, form_);
    }
    ~FormPage() {
        if (page_ && form_) FORM_OnBeforeClosePage(page_, form_);
    }
    FormPage(const FormPage&) = delete;
    FormPage& operator=(const FormPage&) = delete;

private:
    FPDF_PAGE page_;
    FPDF_FORMHANDLE form_;
};

}  // namespace morvane
