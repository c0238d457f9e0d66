// The page pixel-size rule, the one place where a page's size in points and the
// dpi setting become the pixel size, row stride and length of its BMP image.
// The listing predicts member sizes with it and rendering makes images by it,
// so the two always agree.
#pragma once
#include <cstdint>

#include "image/page_scale.h"

namespace morvane {

constexpr int32_t kBmpHeadersSize = 54;  // file header (14) + information header (40)

struct PageGeometry {
    int32_t width = 0;          // W: points * dpi / 300, truncated toward zero
    int32_t height = 0;         // H
    int32_t stride = 0;         // 3 * W + 3 with the two lowest bits cleared
    int32_t imageLength = kBmpHeadersSize;  // 54 + stride * H
    // W, H and the image length are all within the signed 32-bit range (W and H
    // not negative). When false, width, height and stride are 0 and the image
    // length is 54: there is no image for this page at this dpi.
    bool measurable = false;
    // measurable, and W and H at least 1: an image can be rendered.
    bool renderable = false;
};

// widthPoints and heightPoints as the engine reports them; dpi as read from the
// settings file. The scaled size is the product first, then the division by
// 300.0 (110 points at dpi 150 is 16500 / 300 = 55 pixels, not 54).
PageGeometry MeasurePage(double widthPoints, double heightPoints, unsigned dpi);

// The same for the scale the settings give. Without width or height, the dpi
// rule above. With height H alone the image is H pixels high and
// widthPoints * H / heightPoints wide, truncated toward zero (the product
// first, as above) but at least 1; with width W alone, W wide and
// heightPoints * W / widthPoints high, at least 1; with both, the largest of
// the two that fits inside W x H. A page without a positive width and height
// has no pixels (0 x 0).
PageGeometry MeasurePage(double widthPoints, double heightPoints, const PageScale& scale);

// The size the listing states for the page: the image length when the page is
// measurable, else 54, the same as for a page the engine cannot load.
uint64_t ListedImageSize(const PageGeometry& geometry);

}  // namespace morvane
