// Format probe: a "%PDF" header, then the engine must open the working copy and
// find pages, or say that a password is needed. The user is never asked here.
#include "pdf/probe.h"

#include "pdf/document_lock.h"
#include "pdf/open_document.h"
#include "pdf/pdfium.h"
#include "pdf/working_copy.h"

int ProbeDocument(const wchar_t* path, const unsigned char* header) {
    if (header[0] != 0x25 || header[1] != 0x50 || header[2] != 0x44 || header[3] != 0x46) return 0;

    auto guard = DocumentLock().lock();
    WorkingCopy copy;
    if (!copy.Make(path)) return 1;  // the header alone decides
    copy.RemoveFolderOnExit();
    // Declared after the copy: the document is closed before the copy goes.
    ScopedDocument document(OpenDocument(copy.path(), 0));
    if (document) return FPDF_GetPageCount(document.get()) > 0 ? 1 : 0;
    // Still the error of the last load inside OpenDocument.
    return FPDF_GetLastError() == FPDF_ERR_PASSWORD ? 1 : 0;
}
