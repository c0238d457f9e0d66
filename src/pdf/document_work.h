// The start that every piece of document work shares: take the document lock,
// make a working copy, open it, count its pages. The probe, the listing and
// the renderer differ only in whether the prompt may be shown, in the result a
// failed copy gives, and in when the working folder is removed.
#pragma once
#include "pdf/document_lock.h"
#include "pdf/pdfium.h"
#include "pdf/working_copy.h"

enum class FolderRemoval {
    kEveryPath,   // whenever a copy was made
    kOncePaged,   // once the document is open and has pages
    kOnSuccess,   // only after the caller calls Succeeded()
};

struct DocumentWorkKind {
    int promptAllowed;
    int noCopyResult;  // what Begin gives when no working copy can be made
    FolderRemoval folderRemoval;
};

// Declared in acquisition order, so the end of its life closes down the other
// way round on every path: document closed, copy deleted (and the working
// folder removed where the kind says so), lock let go. Engine objects the
// caller makes from the document must be declared after it.
class DocumentWork {
public:
    DocumentWork() = default;
    DocumentWork(const DocumentWork&) = delete;
    DocumentWork& operator=(const DocumentWork&) = delete;

    // 0: the document is open and has at least one page. Otherwise
    // kind.noCopyResult when no working copy could be made, or 2 when the copy
    // cannot be opened (openError() then tells the engine's reason) or the
    // document has no pages.
    int Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind);
    void Succeeded();

    FPDF_DOCUMENT document() const { return document_.get(); }
    int pageCount() const { return pageCount_; }
    unsigned long openError() const { return openError_; }
    const wchar_t* copyPath() const { return copy_.path(); }

private:
    DocumentLockHold lock_;
    WorkingCopy copy_;
    ScopedDocument document_;
    int pageCount_ = 0;
    unsigned long openError_ = 0;
    FolderRemoval folderRemoval_ = FolderRemoval::kEveryPath;
};
