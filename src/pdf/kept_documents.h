// Fast mode: the most recently used documents stay open between requests, so
// a viewer paging through a large document pays for its copy and its opening
// once. Each kept document owns its working copy, which the engine reads
// through the copy's delete-on-close handle, so the system deletes the copy
// when the handle closes, also when the host exits without unloading the
// module or crashes. A kept document is known by its file's identity read from
// the source's own handle: any write to the source, or another file at the
// same path, opens the document afresh.
//
// Everything here runs under the document lock, except CloseKeptDocuments at
// unload, when no request can be running.
#pragma once
#include <windows.h>

#include "pdf/pdfium.h"
#include "pdf/source_file.h"
#include "pdf/working_copy.h"

constexpr int kKeptDocuments = 4;

// The kept document of this file in this state, or null. A document kept for
// the same file or the same path in another state is closed and its copy deleted.
struct KeptDocument;
KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const FileIdentity& identity);
FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept);
int KeptPageCount(const KeptDocument* kept);
const WorkingCopy& KeptCopy(const KeptDocument* kept);

// With every place taken, the document used longest ago gives way (its copy
// deleted), so a new document never waits for room.
void MakeRoomForDocument();

// Keeps an open document that the engine reads through copy. The store owns
// both from here on.
KeptDocument* KeepDocument(const wchar_t* sourcePath, const FileIdentity& identity, WorkingCopy&& copy,
                           ScopedDocument&& document, int pageCount);

// Closes every kept document, which deletes its copy, and tries to remove the
// working folder. Nothing to do when none is kept.
void CloseKeptDocuments();
