// Page rendering into a complete 24-bit top-down BMP image.
#pragma once
#include <windows.h>
#include <cstdint>

#include "documents/document_work.h"
#include "documents/outcome.h"
#include "win/handles.h"

namespace morvane {

// The page at pageIndex of the request's document (its work started here, the
// prompt allowed). On kDone *image holds the image in fixed local memory (its
// length is the block size and its bfSize); the caller frees it with
// LocalFree. On kNotHandled or kOutOfMemory *image is left as it was and
// nothing is left allocated. spare is a block the caller gives up (an image
// drawn before, fixed local memory): the image is drawn into it when it has
// the image's length, which spares the system taking one block back and
// handing out another, and it is freed otherwise.
Outcome RenderPageImage(DocumentWork& work, uint64_t pageIndex, HLOCAL* image,
                        win::UniqueLocal spare = win::UniqueLocal());

// The same image of the page at pageIndex (in range) of document, at scale,
// with annotations through form (may be null) when annotations: what
// RenderPageImage gives, for a document already open. Under the document lock.
// With pause the page is drawn in steps (engine/stepped_render.h): kNotHandled,
// nothing kept, when the pause stopped it.
Outcome DrawPageImage(FPDF_DOCUMENT document, FPDF_FORMHANDLE form, int pageIndex, const PageScale& scale,
                      bool annotations, HLOCAL* image, win::UniqueLocal spare = win::UniqueLocal(),
                      IFSDK_PAUSE* pause = nullptr);

}  // namespace morvane
