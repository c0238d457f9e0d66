// Drawing a page as a viewer shows it: its annotations with their appearance
// and the values of its form fields, through the engine's form-fill
// environment (one per open document).
#pragma once
#include "engine/pdfium.h"

namespace morvane {

// The form-fill environment of an open document, or null when the engine
// makes none. It must end (ScopedFormFill) before the document is closed.
FPDF_FORMHANDLE StartFormFill(FPDF_DOCUMENT document);

// Draws page over the white bitmap of width x height pixels: the page with
// its annotations, then the form fields over it. form may be null: the
// annotations alone, as they are stored. With pause, the page is drawn in
// steps (stepped_render.h) and the form fields only once it is drawn to its
// end: false when pause stopped it, the bitmap then drawn in part.
bool DrawAnnotatedPage(FPDF_BITMAP bitmap, FPDF_PAGE page, FPDF_FORMHANDLE form, int width, int height,
                       IFSDK_PAUSE* pause = nullptr);

}  // namespace morvane
