/*
 * Brings a request's document to an open state once and lets its later steps share the result.
 * Start runs Begin, which takes the lock and then either finds a kept document or makes a working
 * copy and opens it through OpenCopy. From then on kept_ decides where the accessors look: set,
 * they go to the kept document; null, to this object's own document_, copy_ and form_. In fast
 * mode the commit charge is read before the engine is first used, and the destructor settles the
 * difference with the kept document.
 */
#include "documents/document_work.h"

#include "documents/copy_access.h"
#include "engine/form_fill.h"
#include "files/native_file.h"
#include "engine/open_document.h"
#include "documents/process_memory.h"

namespace morvane {

Started DocumentWork::Start(PromptUse use) {
    const PasswordPrompt* prompt = use == PromptUse::kAllowed ? prompt_ : nullptr;
    if (!started_) {
        started_ = true;
        result_ = Begin(prompt);
    } else if (result_ == Started::kNotOpened && openError_ == FPDF_ERR_PASSWORD && !prompted_ && prompt &&
               copy_.made()) {
        result_ = OpenCopy(prompt);
    }
    return result_;
}

bool DocumentWork::LookByPath() {
    if (!stateRead_) {
        stateRead_ = true;
        stateKnown_ = ReadStateByPath(sourcePath_, &state_);
    }
    // The path's state is read once per work, but the kept document is looked up at each call,
    // since one found earlier may have been closed since.
    kept_ = stateKnown_ ? FindKeptByPath(sourcePath_, state_) : nullptr;
    return kept_ != nullptr;
}

Started DocumentWork::Begin(const PasswordPrompt* prompt) {
    lock_.Take();
    if (!fast()) CloseKeptDocuments();
    if (fast()) {
        // May close the document ReadKeptHeader found: it is looked for again.
        CloseKeptWhileMemoryShort();
        // A kept document's page: known by what its file's path tells, with
        // no file-system object opened.
        if (LookByPath()) {
            SweepLeftovers(IsKeptCopy, Sweep::kWhenDue);
            pageCount_ = KeptPageCount(kept_);
            return Started::kOpen;
        }
    }

    SourceFile source;
    const bool opened = source.Open(sourcePath_);
    // Only fast mode needs to know the file again at the next request, and it
    // may be kept under another spelling of its path.
    const bool keep = fast() && opened && FitsFileAccess(source.identity().size);
    const bool known = keep && source.ReadIdentity();
    if (known) kept_ = FindKeptDocument(sourcePath_, source.identity());
    // The sweep comes before the check of opened, so it is done for a source that cannot be opened
    // too.
    SweepLeftovers(IsKeptCopy, known && !kept_ ? Sweep::kBeforeNewCopy : Sweep::kWhenDue);
    if (!opened) return Started::kNoCopy;
    if (kept_) {
        pageCount_ = KeptPageCount(kept_);
        return Started::kOpen;
    }
    // With keep set but the identity unreadable, the work ends here: the document could not be
    // recognised at a later request. Ordinary mode and sources too large for the callback go on
    // below.
    if (keep) return known ? BeginKept(source, prompt) : Started::kNoCopy;

    if (!copy_.Make(source, EngineReads::kByPath)) return NoCopy();
    source.Close();  // not held while the prompt waits for the user
    return OpenCopy(prompt);
}

Started DocumentWork::BeginKept(SourceFile& source, const PasswordPrompt* prompt) {
    MeasureFromNow();
    MakeRoomForDocument();
    GiveMemoryWayTo(source.identity().size);
    if (!copy_.Make(source, EngineReads::kThroughHandle)) return NoCopy();
    source.Close();  // not held while the prompt waits for the user
    // Set only once the copy is made; OpenCopy goes by it, also when it is called again with the
    // prompt.
    toKeep_ = true;
    identity_ = source.identity();
    return OpenCopy(prompt);
}

Started DocumentWork::OpenCopy(const PasswordPrompt* prompt) {
    prompted_ = prompt != nullptr;
    if (!toKeep_) {
        document_.reset(OpenDocument(copy_.path(), prompt, &lock_, sourcePath_));
        return Opened();
    }
    FPDF_FILEACCESS access = CopyFileAccess(copy_);
    document_.reset(OpenDocumentFrom(&access, prompt, &lock_, sourcePath_));
    Started opened = Opened();
    // On failure copy_ stays with this work, which a second opening with the prompt relies on.
    if (opened != Started::kOpen) return opened;
    // Too large to keep: read the same way, and closed at the end of this work.
    if (!MakeRoomToKeep(copy_)) return Started::kOpen;
    // Copy and document are handed over together, because the engine goes on reading through the
    // copy's handle. Later steps must go through kept_.
    kept_ = KeepDocument(sourcePath_, identity_, static_cast<WorkingCopy&&>(copy_),
                         static_cast<ScopedDocument&&>(document_), pageCount_);
    return Started::kOpen;
}

Started DocumentWork::NoCopy() const { return copy_.lackedMemory() ? Started::kNoMemory : Started::kNoCopy; }

void DocumentWork::MeasureFromNow() {
    // The first reading stands. When BeginKept took it before loading, a later page or form-fill
    // call must not move it, or the cost of loading would go uncounted.
    if (measured_ || !fast()) return;
    measured_ = true;
    committedBefore_ = CommittedBytes();
}

FPDF_DOCUMENT DocumentWork::DocumentToDraw(int page) {
    // Noted for the destructor, which marks this page's cost as known; asking for the size alone
    // does not set it.
    if (kept_) drawn_ = page;
    return DocumentToSize(page);
}

FPDF_DOCUMENT DocumentWork::DocumentToSize(int page) {
    if (!kept_) return document_.get();
    if (!PageCostKnown(kept_, page, Scale(), Annotations())) MeasureFromNow();
    return KeptEngineDocument(kept_);
}

// This body runs before the members are destroyed, so lock_ is still held while the kept
// document's count is updated.
DocumentWork::~DocumentWork() {
    if (!kept_ || !measured_) return;  // nothing of the engine's was used, or its cost is known
    // The count is made whether or not a page was drawn; the page is marked only when one was
    // asked for and the starting charge could be read (not 0).
    if (CountEngineWork(kept_, committedBefore_, handedOut_) && drawn_ >= 0 && committedBefore_)
        NotePageCostKnown(kept_, drawn_, Scale(), Annotations());
}

Started DocumentWork::Opened() {
    if (!document_) {
        // Nothing may come between the failed load and this read.
        openError_ = FPDF_GetLastError();
        return Started::kNotOpened;
    }
    pageCount_ = FPDF_GetPageCount(document_.get());
    if (pageCount_ < 1) return Started::kNoPages;
    return Started::kOpen;
}

KeptHeader DocumentWork::ReadKeptHeader(uint32_t offset, unsigned char (&header)[8]) {
    if (!fast() || !sourcePath_) return KeptHeader::kNotKept;
    lock_.Take();
    if (!LookByPath()) return KeptHeader::kNotKept;
    DWORD got = 0;
    // A failed read gives the same answer as no kept document, while a read that ends early, as at
    // an offset 3 bytes before the end, gives kShort.
    if (!ReadAt(KeptCopy(kept_).handle(), header, sizeof header, offset, &got)) return KeptHeader::kNotKept;
    return got < sizeof header ? KeptHeader::kShort : KeptHeader::kRead;
}

void DocumentWork::SweepWhenDue() const { SweepLeftovers(IsKeptCopy, Sweep::kWhenDue); }

CopyTime DocumentWork::ReadCopyTime(FILETIME* written) const {
    // A document that was kept took its copy along, so copy_ no longer has the handle to ask.
    const WorkingCopy& copy = kept_ ? KeptCopy(kept_) : copy_;
    if (!copy.made()) return CopyTime::kUnopenable;
    return GetFileTime(copy.handle(), nullptr, nullptr, written) ? CopyTime::kRead : CopyTime::kUnreadable;
}

ListingBlock DocumentWork::ListingBuiltBefore(ListingBlock spare) const {
    if (!kept_) return ListingBlock();
    return CopyKeptListing(kept_, sourcePath_, settings_, static_cast<ListingBlock&&>(spare));
}

void DocumentWork::RememberListing(const ListingBlock& listing) {
    if (kept_) KeepListing(kept_, sourcePath_, settings_, listing);
}

FPDF_FORMHANDLE DocumentWork::FormFill() {
    if (kept_) {
        if (!KeptFormFillTried(kept_)) MeasureFromNow();
        return KeptFormFill(kept_);
    }
    // Marked as tried only when there is a document, so a call before the opening does not use up
    // the one attempt; a failed attempt is not repeated.
    if (!formTried_ && document_) {
        formTried_ = true;
        form_.reset(StartFormFill(document_.get()));
    }
    return form_.get();
}

}  // namespace morvane
