// How the settings size a page's image: by the dpi setting, or, when width or
// height is set, to fit a size in pixels (then dpi is not used).
#pragma once
#include <cstdint>

namespace morvane {

constexpr int32_t kLargestFitPixels = 32767;  // width and height take 1 ... 32767

struct PageScale {
    unsigned dpi = 300;
    int32_t width = 0;   // [UserSetting] width: the image this many pixels wide; 0 when not set
    int32_t height = 0;  // [UserSetting] height: this many pixels high; 0 when not set
    bool fitted() const { return width > 0 || height > 0; }
};

inline bool SameScale(const PageScale& a, const PageScale& b) {
    return a.dpi == b.dpi && a.width == b.width && a.height == b.height;
}

}  // namespace morvane
