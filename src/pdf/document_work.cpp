#include "pdf/document_work.h"

#include "pdf/copy_access.h"
#include "pdf/form_fill.h"
#include "pdf/open_document.h"
#include "interface/result_codes.h"
#include "pdf/process_memory.h"
#include "settings/settings.h"
#include "settings/settings_snapshot.h"

namespace {

// Under the document lock: what processes now gone left in the working folder.
void RemoveLeftovers() {
    wchar_t folder[kPathCapacity];
    if (WorkingFolderPath(folder)) RemoveLeftoverCopies(folder, IsKeptCopy);
}

}  // namespace

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    UserSettings settings = CurrentUserSettings();
    fast_ = settings.fast;
    fastSettings_ = settings;
    if (!fast_) CloseKeptDocuments();
    if (fast_) {
        CloseKeptWhileMemoryShort();
        committedBefore_ = CommittedBytes();
    }
    RemoveLeftovers();

    SourceFile source;
    // Only fast mode needs to know the file again at the next request; it
    // reads the file's whole identity only when no kept document is the file.
    if (!source.Open(sourcePath, SourceFile::kSizeAndTimes)) return kind.noCopyResult;
    if (fast_ && FitsFileAccess(source.identity().size)) return BeginKept(sourcePath, source, kind);

    if (!copy_.Make(source, EngineReads::kByPath)) return kind.noCopyResult;
    source.Close();  // not held while the prompt waits for the user
    copy_.RemoveFolderOnExit();
    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_, sourcePath));
    return Opened();
}

int DocumentWork::BeginKept(const wchar_t* sourcePath, SourceFile& source, const DocumentWorkKind& kind) {
    ULONGLONG index = 0;
    bool indexKnown = source.ReadIndex(&index);
    if (indexKnown && (kept_ = FindKeptByIndex(sourcePath, source.identity(), index))) {
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    if (!source.ReadIdentity()) return kind.noCopyResult;
    if ((kept_ = FindKeptDocument(sourcePath, source.identity()))) {
        if (indexKnown) NoteKeptIndex(kept_, index);
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    MakeRoomForDocument();
    GiveMemoryWayTo(source.identity().size);
    if (!copy_.Make(source, EngineReads::kThroughHandle)) return kind.noCopyResult;
    source.Close();  // not held while the prompt waits for the user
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

DocumentWork::~DocumentWork() {
    if (!kept_ || !committedBefore_) return;
    const ULONGLONG after = CommittedBytes();
    if (after) NoteKeptMemory(kept_, static_cast<LONGLONG>(after - committedBefore_ - handedOut_));
    KeepWithinMemory(kept_);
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

HLOCAL KeptListing(const wchar_t* sourcePath, const FileIdentity& identity, const PageScale& scale) {
    DocumentLockHold lock;
    const KeptDocument* kept = FindKeptDocument(sourcePath, identity);
    if (!kept) return nullptr;  // the new listing's work sweeps
    RemoveLeftovers();
    return CopyKeptListing(kept, sourcePath, scale);
}

PageScale DocumentWork::Scale() const { return fast_ ? fastSettings_.scale() : ReadPageScale(); }

bool DocumentWork::Annotations() const { return fast_ ? fastSettings_.annots : ReadAnnotations(); }
