#include "pdf/document_work.h"

#include "pdf/copy_access.h"
#include "pdf/form_fill.h"
#include "pdf/open_document.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"
#include "settings/settings_snapshot.h"

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    UserSettings settings = CurrentUserSettings();
    fast_ = settings.fast;
    fastSettings_ = settings;
    if (!fast_) CloseKeptDocuments();
    wchar_t folder[kPathCapacity];
    if (WorkingFolderPath(folder)) RemoveLeftoverCopies(folder, IsKeptCopy);

    SourceFile source;
    // Only fast mode needs to know the file again at the next request; it
    // reads the file's whole identity only when no kept document is the file.
    if (!source.Open(sourcePath, SourceFile::kSizeAndTimes)) return kind.noCopyResult;
    if (fast_ && FitsFileAccess(source.identity().size)) return BeginKept(sourcePath, source, kind);

    if (!copy_.Make(source, EngineReads::kByPath)) return kind.noCopyResult;
    copy_.RemoveFolderOnExit();
    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_, sourcePath));
    return Opened();
}

int DocumentWork::BeginKept(const wchar_t* sourcePath, SourceFile& source, const DocumentWorkKind& kind) {
    ULONGLONG index = 0;
    bool indexKnown = source.ReadIndex(&index);
    if (indexKnown && (kept_ = FindKeptByIndex(sourcePath, source.identity(), index))) {
        identity_ = KeptIdentity(kept_);
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    if (!source.ReadIdentity()) return kind.noCopyResult;
    identity_ = source.identity();
    if ((kept_ = FindKeptDocument(sourcePath, source.identity()))) {
        if (indexKnown) NoteKeptIndex(kept_, index);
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
    // Too large to keep: read the same way, and closed at the end of this work.
    if (!MakeRoomToKeep(copy_)) return kResultSuccess;
    kept_ = KeepDocument(sourcePath, source.identity(), static_cast<WorkingCopy&&>(copy_),
                         static_cast<ScopedDocument&&>(document_), pageCount_);
    if (indexKnown) NoteKeptIndex(kept_, index);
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

HLOCAL DocumentWork::ListingBuiltBefore(const wchar_t* sourcePath, const PageScale& scale) const {
    return kept_ ? CopyKeptListing(kept_, sourcePath, scale) : nullptr;
}

void DocumentWork::RememberListing(const wchar_t* sourcePath, const PageScale& scale, HLOCAL listing) {
    if (kept_) KeepListing(kept_, sourcePath, scale, listing);
}

FPDF_FORMHANDLE DocumentWork::FormFill() {
    if (kept_) return KeptFormFill(kept_);
    if (!formTried_ && document_) {
        formTried_ = true;
        form_.reset(StartFormFill(document_.get()));
    }
    return form_.get();
}

ListingOrigin DocumentWork::Origin() const {
    ListingOrigin origin;
    origin.kept = kept_ != nullptr;
    origin.identity = identity_;
    origin.scale = Scale();
    return origin;
}

bool KeptOrigin(const wchar_t* sourcePath, HANDLE source, const PageScale& scale, ListingOrigin* origin) {
    FileIdentity identity;
    if (!ReadFileIdentity(source, &identity)) return false;
    DocumentLockHold lock;
    if (!FindKeptDocument(sourcePath, identity)) return false;
    origin->kept = true;
    origin->identity = identity;
    origin->scale = scale;
    return true;
}

PageScale DocumentWork::Scale() const { return fast_ ? fastSettings_.scale() : ReadPageScale(); }

bool DocumentWork::Annotations() const { return fast_ ? fastSettings_.annots : ReadAnnotations(); }
