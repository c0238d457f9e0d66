#include "pdf/document_work.h"

#include "interface/result_codes.h"
#include "pdf/copy_access.h"
#include "pdf/form_fill.h"
#include "pdf/native_file.h"
#include "pdf/open_document.h"
#include "pdf/probe.h"
#include "pdf/process_memory.h"
#include "settings/settings_snapshot.h"

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    UserSettings settings = CurrentUserSettings();
    fast_ = settings.fast;
    settings_ = settings;
    if (!fast_) CloseKeptDocuments();
    if (fast_) {
        CloseKeptWhileMemoryShort();
        committedBefore_ = CommittedBytes();
        // A kept document's page: known by what its file's path tells, with
        // no file-system object opened.
        FileIdentity state;
        if (ReadStateByPath(sourcePath, &state) && (kept_ = FindKeptByPath(sourcePath, state))) {
            SweepLeftovers(IsKeptCopy, Sweep::kWhenDue);
            pageCount_ = KeptPageCount(kept_);
            return kResultSuccess;
        }
    }

    SourceFile source;
    const bool opened = source.Open(sourcePath);
    // Only fast mode needs to know the file again at the next request, and it
    // may be kept under another spelling of its path.
    const bool keep = fast_ && opened && FitsFileAccess(source.identity().size);
    const bool known = keep && source.ReadIdentity();
    if (known) kept_ = FindKeptDocument(sourcePath, source.identity());
    SweepLeftovers(IsKeptCopy, known && !kept_ ? Sweep::kBeforeNewCopy : Sweep::kWhenDue);
    if (!opened) return kind.noCopyResult;
    if (kept_) {
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    if (keep) return known ? BeginKept(sourcePath, source, kind) : kind.noCopyResult;

    if (!copy_.Make(source, EngineReads::kByPath)) return NoCopy(kind);
    source.Close();  // not held while the prompt waits for the user
    copy_.RemoveFolderOnExit();
    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_, sourcePath));
    return Opened();
}

int DocumentWork::BeginKept(const wchar_t* sourcePath, SourceFile& source, const DocumentWorkKind& kind) {
    MakeRoomForDocument();
    GiveMemoryWayTo(source.identity().size);
    if (!copy_.Make(source, EngineReads::kThroughHandle)) return NoCopy(kind);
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
    return kResultSuccess;
}

int DocumentWork::NoCopy(const DocumentWorkKind& kind) const {
    return copy_.lackedMemory() ? kResultOutOfMemory : kind.noCopyResult;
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

namespace {

// Under the document lock: the kept document of exactly sourcePath, its file
// unchanged by what the path tells, and its header at offset from its copy.
const KeptDocument* FindKeptHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8],
                                   KeptHeader* found) {
    *found = KeptHeader::kNotKept;
    FileIdentity state;
    if (!sourcePath || !ReadStateByPath(sourcePath, &state)) return nullptr;
    const KeptDocument* kept = FindKeptByPath(sourcePath, state);
    if (!kept) return nullptr;
    DWORD got = 0;
    if (!ReadAt(KeptCopy(kept).handle(), header, sizeof header, offset, &got)) return nullptr;
    *found = got < sizeof header ? KeptHeader::kShort : KeptHeader::kRead;
    return kept;
}

}  // namespace

KeptHeader ReadKeptHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8]) {
    DocumentLockHold lock;
    KeptHeader found;
    FindKeptHeader(sourcePath, offset, header, &found);
    return found;
}

HLOCAL KeptListing(const wchar_t* sourcePath, uint32_t offset, const PageScale& scale, HLOCAL spare) {
    win::UniqueLocal given(spare);
    DocumentLockHold lock;
    unsigned char header[8];
    KeptHeader found;
    const KeptDocument* kept = FindKeptHeader(sourcePath, offset, header, &found);
    // Not kept, or a header the new listing's work judges: that work sweeps.
    if (found != KeptHeader::kRead || !HasPdfHeader(header)) return nullptr;
    SweepLeftovers(IsKeptCopy, Sweep::kWhenDue);
    return CopyKeptListing(kept, sourcePath, scale, given.release());
}

PageScale DocumentWork::Scale() const { return settings_.scale(); }

bool DocumentWork::Annotations() const { return settings_.annots; }
