// Fast mode: the most recently used documents stay open between requests, so
// a viewer paging through a large document pays for its copy and its opening
// once. Each kept document owns its working copy, which the engine reads
// through the copy's delete-on-close handle, so the system deletes the copy
// when the handle closes, also when the host exits without unloading the
// module or crashes. A kept document is known by its file's identity read from
// the source's own handle when it was opened, and found again by its full path
// and what the path tells of the file (FindKeptByPath): any write to the
// source, or another file put at the same path, opens the document afresh;
// so does a drive or folder that now leads to another file, once the file is
// next known by its handle (within kKnownByPathMs).
//
// Everything here runs under the document lock, except CloseKeptDocuments at
// unload, when no request can be running.
#pragma once
#include <windows.h>

#include "engine/pdfium.h"
#include "documents/listing_origin.h"
#include "interface/listing_block.h"
#include "files/source_file.h"
#include "files/working_copy.h"
#include "image/page_scale.h"

namespace morvane {

// At most this many documents are kept, and their copies together take at
// most kKeptBytes or a quarter of the space the working folder would have
// free without them, whichever is less; a document whose copy alone is more
// is not kept.
constexpr int kKeptDocuments = 16;
constexpr ULONGLONG kKeptBytes = 2ull << 30;

// The kept document of this file in this state, or null; one found is known
// by its path again (FindKeptByPath). A document kept for the same file in
// another state, or for another file at the same full path, is closed and its
// copy deleted.
struct KeptDocument;
KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const FileIdentity& identity);
// The kept document kept from this full path (letter for letter, the path
// made full with GetFullPathNameW, which asks the system nothing: a relative
// path read in another current folder is another path) whose file had the
// size, last-write time and change time that state holds (ReadStateByPath),
// and whose file was known by a handle of its own less than kKnownByPathMs
// ago; else null, and nothing is closed. A file rewritten in place, renamed
// over, copied over or made again at the path differs at least in its change
// time, also with its size and last-write time put back; a drive, folder or
// link that now leads to another file of the same size and times does not,
// and no call tells a file's index by its path alone without asking the Wine
// server, so a document found by its path alone is known so only for that
// long. A miss goes to FindKeptDocument with the identity read from the
// file's handle, which knows the document again.
KeptDocument* FindKeptByPath(const wchar_t* sourcePath, const FileIdentity& state);
// As often as the sweep of the working folder is due (working_copy.h).
constexpr ULONGLONG kKnownByPathMs = 2000;
FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept);
int KeptPageCount(const KeptDocument* kept);
const WorkingCopy& KeptCopy(const KeptDocument* kept);
// The form-fill environment of the kept document, made at the first call and
// kept (and ended) with it; null when the engine makes none.
FPDF_FORMHANDLE KeptFormFill(KeptDocument* kept);

// The engine's memory. What a piece of work on a kept document left the
// process holding more (its committed bytes after the work, less those
// before and less what was handed out) is counted to that document: the
// pages' data the engine has read stays with the document until it closes.
// The kept documents together hold at most KeptMemoryLimit().
//
// Counts grown (clipped at zero) to kept.
void NoteKeptMemory(KeptDocument* kept, LONGLONG grown);
// The end of a piece of work on kept that began when the process had
// committedBefore bytes (0: unknown, nothing counted) and made handedOut bytes
// more of blocks that are not the engine's (less those it let go): what is
// left of the growth noted to kept, and the kept documents brought within the
// limit. False when kept was closed for it.
bool CountEngineWork(KeptDocument* kept, ULONGLONG committedBefore, LONGLONG handedOut);
// The documents used longest ago close until the rest fit the limit; current,
// when it alone is over the limit, is closed too, last. False when current
// was closed.
bool KeepWithinMemory(KeptDocument* current);
// The pages drawn from the document at one scale and annots: drawing one of
// them again at those leaves the engine holding nothing more (what the first
// drawing read stays with the document), so its cost is known and is not
// measured again. A page drawn at another scale or annots starts the set
// afresh. None is known when the set's few bytes could not be had.
bool PageCostKnown(const KeptDocument* kept, int page, const PageScale& scale, bool annotations);
void NotePageCostKnown(KeptDocument* kept, int page, const PageScale& scale, bool annotations);
// Whether the form-fill environment has been made (or tried) already.
bool KeptFormFillTried(const KeptDocument* kept);

// Before a document of this many bytes is opened to be kept: the documents
// used longest ago close until the rest leave it room (its size, at most half
// the limit).
void GiveMemoryWayTo(ULONGLONG sourceBytes);
// While memory runs short (process_memory.h), the documents used longest ago
// close, one after the other, until it does not or none is left.
void CloseKeptWhileMemoryShort();

// With every place taken, the document used longest ago gives way (its copy
// deleted), so a new document never waits for room.
void MakeRoomForDocument();

// Makes room for copy (made, not yet kept): closes the documents used longest
// ago until one more place is free and the copies together stay within the
// limit. False, with nothing closed, when the copy alone is over the limit:
// the document is not to be kept.
bool MakeRoomToKeep(const WorkingCopy& copy);

// The kept document's listing memo: the one listing kept for reuse, the last
// one built from it. A copy of it, a block the caller owns, when it was built
// from exactly this source path at these settings (SameListingOrigin); empty when
// not, or no memory for the copy. spare is a block the caller gives up: the
// copy goes into it when it has the listing's size, else it is freed.
ListingBlock CopyKeptListing(const KeptDocument* kept, const wchar_t* sourcePath, const UserSettings& settings,
                             ListingBlock spare = ListingBlock());
// Keeps a copy of listing (left the caller's), built now from sourcePath at
// settings, in place of the one before.
void KeepListing(KeptDocument* kept, const wchar_t* sourcePath, const UserSettings& settings,
                 const ListingBlock& listing);

// Keeps an open document that the engine reads through copy. The store owns
// both from here on.
KeptDocument* KeepDocument(const wchar_t* sourcePath, const FileIdentity& identity, WorkingCopy&& copy,
                           ScopedDocument&& document, int pageCount);

// Draw ahead (ahead=1): each kept document holds at most one page image
// drawn before the host asked for it, with what it was drawn from. Its bytes
// count to the document's memory (KeepWithinMemory) while it is held; it goes
// with the document.
struct AheadImage {
    HLOCAL block = nullptr;  // LocalAlloc'd, a whole BMP as the host receives it
    int page = -1;
    PageScale scale;
    bool annotations = false;
};
// Each kept document has a number of its own: a place taken again by another
// document, or by the same file in another state, has another.
ULONGLONG KeptSerial(const KeptDocument* kept);
// The kept document of that number, or null when it is closed.
KeptDocument* KeptBySerial(ULONGLONG serial);
// The image held, or an empty one; it stays the document's.
const AheadImage& HeldAheadImage(const KeptDocument* kept);
// The image held goes to the caller (block null where none is held).
AheadImage TakeAheadImage(KeptDocument* kept);
// Holds image in place of the one before (freed); its bytes count to kept.
void HoldAheadImage(KeptDocument* kept, const AheadImage& image);
// The pages served last from the document, the latest first (-1: none).
void NoteServedPage(KeptDocument* kept, int page);
void LastServedPages(const KeptDocument* kept, int (&pages)[3]);

// Whether path names the copy of a kept document.
bool IsKeptCopy(const wchar_t* path);

// Closes every kept document, which deletes its copy. Nothing to do when none
// is kept.
void CloseKeptDocuments();

}  // namespace morvane
