// Drawing a page in steps, for work that gives way to other work: the engine
// asks a pause record between steps whether to stop, and the page drawn to
// its end is the one FPDF_RenderPageBitmap draws with the same flags.
#pragma once
#include "engine/pdfium.h"

namespace morvane {

// Draws page over bitmap (width x height pixels, no rotation) with flags,
// asking pause between steps. True when drawn to its end; false when pause
// stopped it (asked again after the engine stopped), the bitmap then drawn in
// part. Either way the engine lets go of what it held to draw the page.
bool RenderPageInSteps(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height, int flags, IFSDK_PAUSE* pause);

}  // namespace morvane
