#include "pdf/document_work.h"

#include "pdf/open_document.h"
#include "plugin/result_codes.h"

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    folderRemoval_ = kind.folderRemoval;
    if (!copy_.Make(sourcePath)) return kind.noCopyResult;
    if (folderRemoval_ == FolderRemoval::kEveryPath) copy_.RemoveFolderOnExit();

    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_));
    if (!document_) {
        // Nothing may come between the failed load and this read.
        openError_ = FPDF_GetLastError();
        return kResultNotHandled;
    }
    pageCount_ = FPDF_GetPageCount(document_.get());
    if (pageCount_ < 1) return kResultNotHandled;
    if (folderRemoval_ == FolderRemoval::kOncePaged) copy_.RemoveFolderOnExit();
    return kResultSuccess;
}

void DocumentWork::Succeeded() {
    if (folderRemoval_ == FolderRemoval::kOnSuccess) copy_.RemoveFolderOnExit();
}
