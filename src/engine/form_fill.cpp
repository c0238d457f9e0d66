#include "engine/form_fill.h"

#include "engine/stepped_render.h"

namespace morvane {

namespace {

constexpr int kNoRotation = 0;

// One record for every environment, never changed and never freed: the
// engine keeps its address as long as an environment lives. Version 1 with
// no callbacks: nothing is asked of the module while a page is drawn.
FPDF_FORMFILLINFO g_formInfo = {1, {}, nullptr, 0, {}, {}};

}  // namespace

FPDF_FORMHANDLE StartFormFill(FPDF_DOCUMENT document) { return FPDFDOC_InitFormFillEnvironment(document, &g_formInfo); }

bool DrawAnnotatedPage(FPDF_BITMAP bitmap, FPDF_PAGE page, FPDF_FORMHANDLE form, int width, int height,
                       IFSDK_PAUSE* pause) {
    if (!pause)
        FPDF_RenderPageBitmap(bitmap, page, 0, 0, width, height, kNoRotation, FPDF_ANNOT);
    else if (!RenderPageInSteps(bitmap, page, width, height, FPDF_ANNOT, pause))
        return false;
    if (form) FPDF_FFLDraw(form, bitmap, page, 0, 0, width, height, kNoRotation, FPDF_ANNOT);
    return true;
}

}  // namespace morvane
