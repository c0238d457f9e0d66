#include "engine/stepped_render.h"

namespace morvane {

namespace {
constexpr int kNoRotation = 0;
}  // namespace

bool RenderPageInSteps(FPDF_BITMAP bitmap, FPDF_PAGE page, int width, int height, int flags, IFSDK_PAUSE* pause) {
    int status = FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, width, height, kNoRotation, flags, pause);
    // The engine stops only when pause said so; what asked for it may have
    // ended meanwhile, and then the page goes on where it stopped.
    while (status == FPDF_RENDER_TOBECONTINUED && !pause->NeedToPauseNow(pause))
        status = FPDF_RenderPage_Continue(page, pause);
    FPDF_RenderPage_Close(page);
    return status != FPDF_RENDER_TOBECONTINUED;
}

}  // namespace morvane
