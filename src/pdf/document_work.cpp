#include "pdf/document_work.h"

#include "pdf/copy_access.h"
#include "pdf/open_document.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    UserSettings settings = ReadUserSettings();
    fast_ = settings.fast;
    fastDpi_ = settings.dpi;
    if (!fast_) CloseKeptDocuments();
    wchar_t folder[kPathCapacity];
    if (WorkingFolderPath(folder)) RemoveLeftoverCopies(folder);

    SourceFile source;
    // Only fast mode needs to know the file again at the next request.
    if (!source.Open(sourcePath, fast_ ? SourceFile::kIdentity : SourceFile::kSizeAndTimes)) return kind.noCopyResult;
    if (fast_ && FitsFileAccess(source.identity().size)) return BeginKept(sourcePath, source, kind);

    if (!copy_.Make(source, EngineReads::kByPath)) return kind.noCopyResult;
    copy_.RemoveFolderOnExit();
    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_, sourcePath));
    return Opened();
}

int DocumentWork::BeginKept(const wchar_t* sourcePath, const SourceFile& source, const DocumentWorkKind& kind) {
    if ((kept_ = FindKeptDocument(sourcePath, source.identity()))) {
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    MakeRoomForDocument();
    if (!copy_.Make(source, EngineReads::kThroughHandle)) return kind.noCopyResult;
    copy_.RemoveFolderOnExit();
    FPDF_FILEACCESS access = CopyFileAccess(copy_);
    document_.reset(OpenDocumentFrom(&access, kind.promptAllowed, &lock_, sourcePath));
    int rc = Opened();
    if (rc != kResultSuccess) return rc;
    kept_ = KeepDocument(sourcePath, source.identity(), static_cast<WorkingCopy&&>(copy_),
                         static_cast<ScopedDocument&&>(document_), pageCount_);
    return kResultSuccess;
}

int DocumentWork::Opened() {
    if (!document_) {
        // Nothing may come between the failed load and this read.
        openError_ = FPDF_GetLastError();
        return kResultNotHandled;
    }
    pageCount_ = FPDF_GetPageCount(document_.get());
    if (pageCount_ < 1) return kResultNotHandled;
    return kResultSuccess;
}

CopyTime DocumentWork::ReadCopyTime(FILETIME* written) const {
    const WorkingCopy& copy = kept_ ? KeptCopy(kept_) : copy_;
    if (!copy.made()) return CopyTime::kUnopenable;
    return GetFileTime(copy.handle(), nullptr, nullptr, written) ? CopyTime::kRead : CopyTime::kUnreadable;
}

unsigned DocumentWork::Dpi() const { return fast_ ? fastDpi_ : ReadDpi(); }
