// The start that every piece of document work shares: take the document lock,
// open the source once by handle, make a working copy from that handle, open
// it, count its pages; the copies that processes now gone left behind are
// swept before a new kept copy, otherwise when due (SweepLeftovers).
// The probe, the listing and the renderer differ only in whether the prompt
// may be shown and in the result a failed copy gives. Each tries to remove the
// working folder at its end, which goes when it is empty.
//
// In fast mode the document is served from the kept documents when its source
// is unchanged: first found by its full path and what the path tells of the
// file, with nothing opened (within two seconds of the file's last being known
// by its handle, FindKeptByPath), then by the identity read from the source's
// handle.
// A document opened here is kept for the next request. A
// source of 4 GiB or more, which the engine's read callback cannot address,
// goes the ordinary way, decided before anything is copied.
#pragma once
#include <cstdint>

#include "pdf/document_lock.h"
#include "pdf/kept_documents.h"
#include "pdf/pdfium.h"
#include "pdf/source_file.h"
#include "pdf/working_copy.h"
#include "settings/settings.h"
#include "win/handles.h"

struct DocumentWorkKind {
    bool promptAllowed;
    int noCopyResult;  // what Begin gives when no working copy can be made (memory aside)
};

enum class CopyTime { kUnopenable, kUnreadable, kRead };

// Declared in acquisition order, so the end of its life closes down the other
// way round on every path: document closed, copy deleted and the working
// folder removed when empty, lock let go (and before all that, the
// document's form-fill environment ended). A kept document stays open, with
// its environment. Engine objects the caller makes from the document must be declared
// after it.
class DocumentWork {
public:
    DocumentWork() = default;
    // Fast mode: what the work left the engine holding is counted to the kept
    // document, and the kept documents are brought within their memory.
    ~DocumentWork();
    DocumentWork(const DocumentWork&) = delete;
    DocumentWork& operator=(const DocumentWork&) = delete;

    // 0: the document is open and has at least one page. Otherwise 4 when
    // no memory could be had to make the working copy through, as for any
    // allocation that fails; kind.noCopyResult when no working copy could be
    // made for another reason; or 2 when the copy cannot be opened
    // (openError() then tells the engine's reason) or the document has no pages.
    int Begin(const wchar_t* sourcePath, const DocumentWorkKind& kind);

    FPDF_DOCUMENT document() const { return kept_ ? KeptEngineDocument(kept_) : document_.get(); }
    int pageCount() const { return pageCount_; }
    unsigned long openError() const { return openError_; }
    bool fast() const { return fast_; }
    // The scale settings (dpi, width, height) and the annots setting for
    // this piece of work, as they were read together with the mode.
    PageScale Scale() const;
    bool Annotations() const;
    // The document's form-fill environment, made at the first call (kept
    // with a kept document); null when the engine makes none.
    FPDF_FORMHANDLE FormFill();
    // Fast mode, the document kept: the listing built from it before for
    // this source path at this scale (a new block the caller owns), else null.
    HLOCAL ListingBuiltBefore(const wchar_t* sourcePath, const PageScale& scale) const;
    // Fast mode, the document kept: a copy of listing is kept with it.
    void RememberListing(const wchar_t* sourcePath, const PageScale& scale, HLOCAL listing);
    // The copy's last-write time, which is the source's.
    CopyTime ReadCopyTime(FILETIME* written) const;
    // A block of this many bytes made by this work goes to the caller: it is
    // not the engine's.
    void HandOut(SIZE_T bytes) { handedOut_ += bytes; }

private:
    int BeginKept(const wchar_t* sourcePath, SourceFile& source, const DocumentWorkKind& kind);
    int NoCopy(const DocumentWorkKind& kind) const;  // what a failed copy gives
    int Opened();

    DocumentLockHold lock_;
    WorkingCopy copy_;
    ScopedDocument document_;
    ScopedFormFill form_;  // of document_, made when asked for
    bool formTried_ = false;
    KeptDocument* kept_ = nullptr;  // fast mode: the document is one of the kept ones
    int pageCount_ = 0;
    unsigned long openError_ = 0;
    bool fast_ = false;
    UserSettings settings_;
    ULONGLONG committedBefore_ = 0;  // fast mode: the process's committed bytes at the start
    ULONGLONG handedOut_ = 0;
};

// Fast mode, for requests a kept document answers without the user's file
// being opened. Under the document lock, the kept document kept from exactly
// sourcePath whose file's path tells the size and times it was kept with
// (FindKeptByPath): its 8 bytes at offset, read from its copy, which holds the
// same bytes.
enum class KeptHeader { kNotKept, kShort, kRead };  // kShort: fewer than 8 bytes stand there
KeptHeader ReadKeptHeader(const wchar_t* sourcePath, uint32_t offset, unsigned char (&header)[8]);

// Fast mode: the listing memo of that kept document, when its header at
// offset begins a PDF and the memo was built from exactly sourcePath at scale
// (CopyKeptListing): a new block the caller owns, the same bytes as a listing
// built now. Null when there is no such document or memo (then the document
// would be opened anew, with all that may come of it, the password prompt
// included). Sweeps the working folder when due (SweepLeftovers). spare, when
// not null, is a block of fixed local memory the caller gives up: the copy is
// made in it when it has the memo's size, else it is freed.
HLOCAL KeptListing(const wchar_t* sourcePath, uint32_t offset, const PageScale& scale, HLOCAL spare = nullptr);
