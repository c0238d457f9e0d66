#include "pdf/document_work.h"

#include "pdf/open_document.h"
#include "plugin/result_codes.h"
#include "settings/settings.h"
#include "settings/settings_snapshot.h"

int DocumentWork::Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind) {
    folderRemoval_ = kind.folderRemoval;
    UserSettings settings = CurrentUserSettings();
    fast_ = settings.fast;
    fastDpi_ = settings.dpi;
    if (!fast_) CloseKeptDocuments();
    SourceStamp stamp;
    if (fast_ && ReadSourceStamp(sourcePath, &stamp)) return BeginKept(sourcePath, kind, stamp);

    if (!copy_.Make(sourcePath)) return kind.noCopyResult;
    if (folderRemoval_ == FolderRemoval::kEveryPath) copy_.RemoveFolderOnExit();
    document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_));
    return Opened();
}

int DocumentWork::BeginKept(const wchar_t* sourcePath, const DocumentWorkKind& kind, const SourceStamp& stamp) {
    stamp_ = stamp;
    if ((kept_ = FindKeptDocument(sourcePath, stamp))) {
        pageCount_ = KeptPageCount(kept_);
        return kResultSuccess;
    }
    if (!copy_.Make(sourcePath)) return kind.noCopyResult;
    if (folderRemoval_ == FolderRemoval::kEveryPath) copy_.RemoveFolderOnExit();
    held_.reset(HoldCopyOpen(copy_.path()));
    LARGE_INTEGER size;
    if (!held_.valid() || !GetFileSizeEx(held_.get(), &size) || size.HighPart != 0) {
        // Not to be kept: opened by its path, as in the ordinary mode.
        held_.reset();
        document_.reset(OpenDocument(copy_.path(), kind.promptAllowed, &lock_));
        return Opened();
    }
    copy_.HandOver();
    FPDF_FILEACCESS access = CopyFileAccess(held_.get(), static_cast<ULONGLONG>(size.QuadPart));
    document_.reset(OpenDocumentFrom(&access, kind.promptAllowed, &lock_));
    int rc = Opened();
    if (rc != kResultSuccess) return rc;
    // Too large to keep: read the same way, and closed at the end of this work.
    if (!MakeRoomToKeep(static_cast<ULONGLONG>(size.QuadPart), held_.get(), copy_.folder())) return kResultSuccess;
    kept_ = KeepDocument(sourcePath, stamp, copy_.folder(), held_.release(), static_cast<ULONGLONG>(size.QuadPart),
                         document_.release(), pageCount_);
    copy_.StaysInFolder();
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
    if (folderRemoval_ == FolderRemoval::kOncePaged) copy_.RemoveFolderOnExit();
    return kResultSuccess;
}

void DocumentWork::Succeeded() {
    if (folderRemoval_ == FolderRemoval::kOnSuccess) copy_.RemoveFolderOnExit();
}

CopyTime DocumentWork::ReadCopyTime(FILETIME* written) const {
    HANDLE copy = kept_ ? KeptCopyHandle(kept_) : held_.get();
    win::UniqueFile opened;
    if (copy == INVALID_HANDLE_VALUE || copy == nullptr) {
        opened.reset(CreateFileW(copy_.path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!opened.valid()) return CopyTime::kUnopenable;
        copy = opened.get();
    }
    return GetFileTime(copy, nullptr, nullptr, written) ? CopyTime::kRead : CopyTime::kUnreadable;
}

HLOCAL DocumentWork::ListingBuiltBefore(const wchar_t* sourcePath, unsigned dpi) const {
    return kept_ ? CopyKeptListing(kept_, sourcePath, dpi) : nullptr;
}

void DocumentWork::RememberListing(const wchar_t* sourcePath, unsigned dpi, HLOCAL listing) {
    if (kept_) KeepListing(kept_, sourcePath, dpi, listing);
}

ListingOrigin DocumentWork::Origin() const {
    ListingOrigin origin;
    origin.kept = kept_ != nullptr;
    origin.stamp = stamp_;
    origin.dpi = Dpi();
    return origin;
}

bool KeptOrigin(const wchar_t* sourcePath, unsigned dpi, ListingOrigin* origin) {
    DocumentLockHold lock;
    SourceStamp stamp;
    if (!ReadSourceStamp(sourcePath, &stamp) || !FindKeptDocument(sourcePath, stamp)) return false;
    origin->kept = true;
    origin->stamp = stamp;
    origin->dpi = dpi;
    return true;
}

unsigned DocumentWork::Dpi() const { return fast_ ? fastDpi_ : ReadDpi(); }
