// Draw ahead (ahead=1, with fast mode): once a page of a kept document is
// served and the host has been quiet for kQuietMs, a worker of the module's
// own draws the page the host will likely ask for next (n+1 after n; n-1 when
// the last two turns went backwards) at the settings of the request that
// served page n, into a block the host receives as it is. The kept document
// holds it (kept_documents.h: one image each, counted to its memory); a
// request hands it over only for the same document in the same state, the
// same page and the same scale and annots, and frees it otherwise.
//
// The worker holds a reference to the module while it runs and ends itself
// (FreeLibraryAndExitThread) once it has had nothing to do for kLingerMs: a
// host that frees the module sees it unloaded then, and unloading never waits
// for it. Every engine call of the worker runs under the document lock, one
// page at a time, drawn in steps: a request that wants another page waits
// for the step under way (the page's loading, a hundred of its objects, some
// rows of a large image), which for a page of fewer objects is the page.
#pragma once
#include <windows.h>
#include <cstdint>

#include "documents/document_work.h"
#include "win/handles.h"

namespace morvane {

// A host that asks back to back leaves well under this between the end of
// one request and the start of the next; a reader turning pages, hundreds of
// milliseconds.
constexpr DWORD kQuietMs = 40;
constexpr DWORD kLingerMs = 1000;

// Held by a request for its life: while any is, the worker starts no
// drawing, and the quiet is counted from the end of the last. A drawing under
// way gives way to it at the engine's next step unless the request wants the
// image of the very page being drawn (wantedPage, said as the mark is made):
// that one waits for the page and is handed it (TakeDrawnAhead).
class HostRequestMark {
public:
    static constexpr uint64_t kNoPage = UINT64_MAX;  // a listing, a record, a page written to a file
    explicit HostRequestMark(uint64_t wantedPage = kNoPage);
    ~HostRequestMark();
    HostRequestMark(const HostRequestMark&) = delete;
    HostRequestMark& operator=(const HostRequestMark&) = delete;

private:
    ULONGLONG round_ = 0;  // the drawing it waits for, when it wants the page being drawn
};

// Before page pageIndex of the request's document is drawn for the host
// (work started here, the prompt allowed): the image drawn ahead for it, in
// *image, when the request may have it (true); any other held image of the
// document goes to *spare, for the page to be drawn into (RenderPageImage).
// Nothing when the document is not kept.
bool TakeDrawnAhead(DocumentWork& work, uint64_t pageIndex, HLOCAL* image, win::UniqueLocal* spare);

// After page pageIndex of a kept document was served with ahead=1: the next
// page it will likely be asked for is given to the worker.
void DrawNextAhead(DocumentWork& work, uint64_t pageIndex);

}  // namespace morvane
