// The one piece of document work of a request, which the probe, the listing,
// the record and the renderer share: take the document lock, open the source
// once by handle, make a working copy from that handle, open it, count its
// pages; the copies that processes now gone left behind are swept before a
// new kept copy, otherwise when due (SweepLeftovers). Started by the first
// step that needs the document, and then the same for every step after: one
// copy and one engine load per request. The working folder stays in place
// for the next request (removed at unload when empty, working_copy.h).
//
// In fast mode the document is served from the kept documents when its source
// is unchanged. There is one lookup, here: first by the full path and what
// the path tells of the file, with nothing opened (within two seconds of the
// file's last being known by its handle, FindKeptByPath), then by the
// identity read from the source's handle. A document opened here is kept for
// the next request. A source of 4 GiB or more, which the engine's read
// callback cannot address, goes the ordinary way, decided before anything is
// copied. The listing memo of a kept document is reached only through this
// work (ListingBuiltBefore).
#pragma once
#include <cstdint>

#include "engine/document_lock.h"
#include "documents/kept_documents.h"
#include "engine/pdfium.h"
#include "files/source_file.h"
#include "files/working_copy.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace morvane {

// How the start of the work came out. Each step that shares the work tells
// it in its own terms (a listing gives a read error for kNoCopy, the probe
// lets the header decide; kNoMemory is out of memory for all that report).
enum class Started {
    kOpen,       // the document is open and has at least one page
    kNoCopy,     // the source could not be opened, known or copied (memory aside)
    kNoMemory,   // no memory could be had to make the working copy through
    kNotOpened,  // the engine does not open the copy: openError() tells why
    kNoPages,    // opened, with no pages
};

// Whether a step may have the user asked for a password.
enum class PromptUse { kNever, kAllowed };

enum class CopyTime { kUnopenable, kUnreadable, kRead };

// Fast mode: the 8 bytes at an offset of the kept document found by its path,
// read from its copy, which holds the same bytes. kShort: fewer than 8 stand there.
enum class KeptHeader { kNotKept, kShort, kRead };

// Declared in acquisition order, so the end of its life closes down the other
// way round on every path: document closed, copy deleted, lock let go (and before all that, the
// document's form-fill environment ended). A kept document stays open, with
// its environment. Engine objects the caller makes from the document must be declared
// after it.
class DocumentWork {
public:
    // sourcePath (may be null: names no file), settings and prompt stay the
    // caller's and must outlive the work. Nothing is taken or opened yet.
    DocumentWork(const wchar_t* sourcePath, const UserSettings& settings, const PasswordPrompt* prompt)
        : sourcePath_(sourcePath), settings_(settings), prompt_(prompt) {}
    // Fast mode: what the work left the engine holding is counted to the kept
    // document, and the kept documents are brought within their memory.
    ~DocumentWork();
    DocumentWork(const DocumentWork&) = delete;
    DocumentWork& operator=(const DocumentWork&) = delete;

    // The first call starts the work (lock, source, copy, opening) and every
    // later call gives its answer again; but when it stopped at a password
    // with nobody asked and this call allows the prompt, the copy is opened
    // once more, with the prompt.
    Started Start(PromptUse use);

    // Fast mode, under the document lock, with no file-system object opened:
    // the kept document kept from exactly the source path whose file's path
    // tells the size and times it was kept with; kNotKept in the ordinary mode.
    KeptHeader ReadKeptHeader(uint32_t offset, unsigned char (&header)[8]);
    // After ReadKeptHeader found the document: the working folder swept when due.
    void SweepWhenDue() const;

    const wchar_t* sourcePath() const { return sourcePath_; }
    // The engine's document, to draw page `page` at the request's scale and
    // annots. In fast mode what the engine holds more after the work is
    // counted to a kept document: the process's commit charge is read before
    // the engine's first use, so work that never reaches the engine (an image
    // drawn ahead handed over, a listing memo) reads it not at all, and
    // neither does a page the kept document has drawn so before, which costs
    // it nothing more (PageCostKnown).
    FPDF_DOCUMENT DocumentToDraw(int page);
    // The same, to read the size of page `page`, which drawing it read too.
    FPDF_DOCUMENT DocumentToSize(int page);
    int pageCount() const { return pageCount_; }
    unsigned long openError() const { return openError_; }
    bool fast() const { return settings_.fast(); }
    // The request's settings, each as its row reads it (a new setting's
    // value is read here), and the scale (dpi, width, height) and annots.
    const UserSettings& settings() const { return settings_; }
    PageScale Scale() const { return settings_.scale(); }
    bool Annotations() const { return settings_.annots(); }
    // The document's form-fill environment, made at the first call (kept
    // with a kept document, its cost counted as for a page); null when
    // the engine makes none.
    FPDF_FORMHANDLE FormFill();
    // Fast mode, the document kept: the listing built from it before from
    // exactly the source path at the request's scale, the same bytes as a
    // listing built now (a block the caller owns), else empty. spare is a
    // block the caller gives up: the copy is made in it when it has the
    // memo's size, else it is freed.
    ListingBlock ListingBuiltBefore(ListingBlock spare = ListingBlock()) const;
    // Fast mode, the document kept: a copy of listing (built now at the
    // request's scale) is kept with it as its memo.
    void RememberListing(const ListingBlock& listing);
    // The copy's last-write time, which is the source's.
    CopyTime ReadCopyTime(FILETIME* written) const;
    // A block of this many bytes made by this work goes to the caller: it is
    // not the engine's.
    void HandOut(SIZE_T bytes) { handedOut_ += static_cast<LONGLONG>(bytes); }
    // A block of this many bytes that was there before the engine's work went
    // during it, or became a block handed out.
    void GiveBack(SIZE_T bytes) { handedOut_ -= static_cast<LONGLONG>(bytes); }
    // Fast mode: the kept document the work is on, or null.
    KeptDocument* kept() const { return kept_; }

private:
    Started Begin(const PasswordPrompt* prompt);
    Started BeginKept(SourceFile& source, const PasswordPrompt* prompt);
    Started OpenCopy(const PasswordPrompt* prompt);
    Started NoCopy() const;  // what a failed copy gives
    Started Opened();
    bool LookByPath();
    void MeasureFromNow();  // fast mode: the commit charge before the engine's work

    DocumentLockHold lock_{DocumentLockHold::kLater};
    WorkingCopy copy_;
    ScopedDocument document_;
    ScopedFormFill form_;  // of document_, made when asked for
    bool formTried_ = false;
    KeptDocument* kept_ = nullptr;  // fast mode: the document is one of the kept ones
    const wchar_t* sourcePath_;
    const UserSettings& settings_;
    const PasswordPrompt* prompt_;
    bool started_ = false;
    Started result_ = Started::kNoCopy;
    bool prompted_ = false;          // the opening had the prompt to ask
    bool toKeep_ = false;            // fast mode: the copy is read through its handle, to be kept
    FileIdentity identity_;          // of the source, when toKeep_
    bool stateRead_ = false;         // fast mode: what the path tells, read once
    bool stateKnown_ = false;
    FileIdentity state_;
    int pageCount_ = 0;
    unsigned long openError_ = 0;
    bool measured_ = false;          // fast mode: committedBefore_ read
    ULONGLONG committedBefore_ = 0;  // the process's committed bytes before the engine's work, 0: unknown
    int drawn_ = -1;                 // the page DocumentToDraw was asked for
    LONGLONG handedOut_ = 0;
};

}  // namespace morvane
