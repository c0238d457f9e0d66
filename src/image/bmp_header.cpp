#include "image/bmp_header.h"

namespace morvane {

BmpHeaders MakeBmpHeaders(const PageGeometry& geometry) {
    BmpHeaders h = {};
    h.file.bfType[0] = 'B';
    h.file.bfType[1] = 'M';
    h.file.bfSize = static_cast<uint32_t>(geometry.imageLength);
    h.file.bfOffBits = kBmpHeadersSize;
    h.info.biSize = sizeof(BmpInfoHeader);
    h.info.biWidth = geometry.width;
    h.info.biHeight = -geometry.height;
    h.info.biPlanes = 1;
    h.info.biBitCount = 24;
    h.info.biCompression = 0;
    h.info.biSizeImage = static_cast<uint32_t>(geometry.imageLength - kBmpHeadersSize);
    return h;
}

}  // namespace morvane
