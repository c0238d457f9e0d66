#include "pages/page_geometry.h"

namespace {

constexpr double kBaseDpi = 300.0;
constexpr int64_t kInt32Max = 2147483647;

// points * dpi / 300 truncated toward zero, when the result is a signed 32-bit
// value not below zero. The range is tested on the double first: converting an
// out-of-range double (or NaN) to an integer is undefined.
bool ScaledPixels(double points, double dpi, int32_t* pixels) {
    double scaled = points * dpi / kBaseDpi;
    if (!(scaled > -1.0 && scaled < 2147483648.0)) return false;  // also rejects NaN
    *pixels = static_cast<int32_t>(scaled);
    return true;
}

}  // namespace

PageGeometry MeasurePage(double widthPoints, double heightPoints, unsigned dpi) {
    PageGeometry geometry;
    double d = static_cast<double>(dpi);  // exact for every 32-bit value
    int32_t width = 0;
    int32_t height = 0;
    if (!ScaledPixels(widthPoints, d, &width) || !ScaledPixels(heightPoints, d, &height)) return geometry;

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

uint64_t ListedImageSize(const PageGeometry& geometry) {
    // The length is a signed 32-bit value, sign-extended into the 64-bit field;
    // a measurable page always has one from 54 up.
    return static_cast<uint64_t>(static_cast<int64_t>(geometry.imageLength));
}
