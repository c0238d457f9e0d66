// Fast mode: the most recently used documents stay open between requests, so
// a viewer paging through a large document pays for its copy and its opening
// once. Each kept document holds its working copy open with delete-on-close,
// so the system deletes the copy when the handle closes, also when the host
// exits without unloading the module or crashes.
//
// Everything here runs under the document lock, except CloseKeptDocuments at
// unload, when no request can be running.
#pragma once
#include <windows.h>

#include "pdf/pdfium.h"

// At most this many documents are kept, and their copies together take at
// most kKeptBytes or a quarter of the space the working folder would have
// free without them, whichever is less; a document whose copy alone is more
// is not kept.
constexpr int kKeptDocuments = 16;
constexpr ULONGLONG kKeptBytes = 2ull << 30;

// What tells one state of a source file from another: a replaced or rewritten
// file changes its size or its last-write time.
struct SourceStamp {
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
};

// What a listing was built from in fast mode: a kept document of the source in
// this state, at this dpi. A listing with no origin (built any other way) is
// never handed out again in place of a new one.
struct ListingOrigin {
    bool kept = false;
    SourceStamp stamp;
    unsigned dpi = 0;
};
bool SameOrigin(const ListingOrigin& a, const ListingOrigin& b);

// False when the source cannot be examined or is too large for the engine's
// file callback (4 GiB and more): such files go the ordinary way.
bool ReadSourceStamp(const wchar_t* sourcePath, SourceStamp* stamp);

// The kept document of this source in this state, or null. A document kept for
// the same path in another state is closed and its copy deleted.
struct KeptDocument;
KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const SourceStamp& stamp);
FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept);
int KeptPageCount(const KeptDocument* kept);
HANDLE KeptCopyHandle(const KeptDocument* kept);

// The listing built last from this kept document for exactly this source path
// (compared letter for letter: the member names are made from it) at this
// dpi, as a new block of fixed local memory that the caller owns; null when
// there is none or no memory for the copy. A listing depends on nothing else
// once the document is known to be the same file in the same state.
HLOCAL CopyKeptListing(const KeptDocument* kept, const wchar_t* sourcePath, unsigned dpi);
// Keeps a copy of listing (left the caller's) in place of the one before.
void KeepListing(KeptDocument* kept, const wchar_t* sourcePath, unsigned dpi, HLOCAL listing);

// Makes room for a copy of copySize bytes in folder (the copy already made
// there, open as copy): closes the documents used longest ago until one more place is free
// and the copies together stay within the limit. False, with nothing closed,
// when the copy alone is over the limit: the document is not to be kept.
bool MakeRoomToKeep(ULONGLONG copySize, HANDLE copy, const wchar_t* folder);

// Keeps an open document: copy is the delete-on-close handle of its working
// copy (in folder, copySize bytes), which the engine reads through. Evicts the
// least recently used document when all places are taken. The store owns both from here on.
KeptDocument* KeepDocument(const wchar_t* sourcePath, const SourceStamp& stamp, const wchar_t* folder,
                           HANDLE copy, ULONGLONG copySize, FPDF_DOCUMENT document, int pageCount);

// Closes every kept document, which deletes its copy, and tries to remove the
// working folder. Nothing to do when none is kept.
void CloseKeptDocuments();

// Opens a working copy for keeping: its read-only attribute cleared, read and
// delete access, delete-on-close. INVALID_HANDLE_VALUE when it cannot be opened.
HANDLE HoldCopyOpen(const wchar_t* copyPath);

// The engine's read callback over a held copy (param is the handle).
FPDF_FILEACCESS CopyFileAccess(HANDLE copy, ULONGLONG size);
