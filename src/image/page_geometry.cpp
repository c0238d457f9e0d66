#include "image/page_geometry.h"

namespace morvane {

namespace {

constexpr double kBaseDpi = 300.0;
constexpr int64_t kInt32Max = 2147483647;

// A scaled size truncated toward zero, when the result is a signed 32-bit
// value not below zero. The range is tested on the double first: converting an
// out-of-range double (or NaN) to an integer is undefined.
bool Truncated(double scaled, int32_t* pixels) {
    if (!(scaled > -1.0 && scaled < 2147483648.0)) return false;  // also rejects NaN
    *pixels = static_cast<int32_t>(scaled);
    return true;
}

// points * dpi / 300: the product first.
bool ScaledPixels(double points, double dpi, int32_t* pixels) { return Truncated(points * dpi / kBaseDpi, pixels); }

// The page's other side when one side is given in pixels: otherPoints *
// pixels / points, truncated toward zero, and at least one pixel: a page
// fitted to a size always has an image, however thin it is.
bool SideFor(double otherPoints, int32_t pixels, double points, int32_t* other) {
    if (!Truncated(otherPoints * static_cast<double>(pixels) / points, other)) return false;
    if (*other < 1) *other = 1;
    return true;
}

// W x H for a scale that fits the page to width and/or height.
bool FittedPixels(double widthPoints, double heightPoints, const PageScale& scale, int32_t* width, int32_t* height) {
    if (!(widthPoints > 0.0 && heightPoints > 0.0)) {  // also NaN: no size, no pixels
        *width = 0;
        *height = 0;
        return true;
    }
    if (scale.height > 0) {
        if (!SideFor(widthPoints, scale.height, heightPoints, width)) return false;
        *height = scale.height;
        if (scale.width <= 0 || *width <= scale.width) return true;  // the height decides
    }
    *width = scale.width;
    return SideFor(heightPoints, scale.width, widthPoints, height);
}

// The geometry of a W x H image, when its length stays within the limit.
PageGeometry Geometry(int32_t width, int32_t height) {
    PageGeometry geometry;
    // At full width: 3 * W + 3 needs more than 32 bits for the largest W, and the
    // length is checked against the limit before the multiplication.
    int64_t stride = (3 * static_cast<int64_t>(width) + 3) & ~static_cast<int64_t>(3);
    if (stride > kInt32Max) return geometry;
    if (height > 0 && stride > (kInt32Max - kBmpHeadersSize) / height) return geometry;

    geometry.width = width;
    geometry.height = height;
    geometry.stride = static_cast<int32_t>(stride);
    geometry.imageLength = static_cast<int32_t>(kBmpHeadersSize + stride * height);
    geometry.measurable = true;
    geometry.renderable = width >= 1 && height >= 1;
    return geometry;
}

}  // namespace

PageGeometry MeasurePage(double widthPoints, double heightPoints, unsigned dpi) {
    double d = static_cast<double>(dpi);  // exact for every 32-bit value
    int32_t width = 0;
    int32_t height = 0;
    if (!ScaledPixels(widthPoints, d, &width) || !ScaledPixels(heightPoints, d, &height)) return PageGeometry();
    return Geometry(width, height);
}

PageGeometry MeasurePage(double widthPoints, double heightPoints, const PageScale& scale) {
    if (!scale.fitted()) return MeasurePage(widthPoints, heightPoints, scale.dpi);
    int32_t width = 0;
    int32_t height = 0;
    if (!FittedPixels(widthPoints, heightPoints, scale, &width, &height)) return PageGeometry();
    return Geometry(width, height);
}

uint64_t ListedImageSize(const PageGeometry& geometry) {
    // The length is a signed 32-bit value, sign-extended into the 64-bit field;
    // a measurable page always has one from 54 up.
    return static_cast<uint64_t>(static_cast<int64_t>(geometry.imageLength));
}

}  // namespace morvane
