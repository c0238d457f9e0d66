// The 54 header bytes of a member image: BMP file header and information
// header, 24 bits per pixel, uncompressed, rows stored top row first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/page_geometry.h"

namespace morvane {

#pragma pack(push, 1)
struct BmpFileHeader {
    uint8_t bfType[2];        // "BM"
    uint32_t bfSize;          // whole image length
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;       // offset of the pixel rows: 54
};

struct BmpInfoHeader {
    uint32_t biSize;          // 40
    int32_t biWidth;
    int32_t biHeight;         // negative: top row first
    uint16_t biPlanes;        // 1
    uint16_t biBitCount;      // 24
    uint32_t biCompression;   // 0, BI_RGB
    uint32_t biSizeImage;     // stride * height
    int32_t biXPelsPerMeter;  // 0: no physical resolution recorded
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;       // no colour table
    uint32_t biClrImportant;
};

struct BmpHeaders {
    BmpFileHeader file;
    BmpInfoHeader info;
};
#pragma pack(pop)

static_assert(sizeof(BmpFileHeader) == 14, "BMP file header layout");
static_assert(offsetof(BmpFileHeader, bfType) == 0, "BMP file header layout");
static_assert(offsetof(BmpFileHeader, bfSize) == 2, "BMP file header layout");
static_assert(offsetof(BmpFileHeader, bfReserved1) == 6, "BMP file header layout");
static_assert(offsetof(BmpFileHeader, bfReserved2) == 8, "BMP file header layout");
static_assert(offsetof(BmpFileHeader, bfOffBits) == 10, "BMP file header layout");

static_assert(sizeof(BmpInfoHeader) == 40, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biSize) == 0, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biWidth) == 4, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biHeight) == 8, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biPlanes) == 12, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biBitCount) == 14, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biCompression) == 16, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biSizeImage) == 20, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biXPelsPerMeter) == 24, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biYPelsPerMeter) == 28, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biClrUsed) == 32, "BMP information header layout");
static_assert(offsetof(BmpInfoHeader, biClrImportant) == 36, "BMP information header layout");

static_assert(sizeof(BmpHeaders) == kBmpHeadersSize, "BMP headers layout");
static_assert(offsetof(BmpHeaders, info) == 14, "BMP headers layout");

// The headers of the image of a renderable page.
BmpHeaders MakeBmpHeaders(const PageGeometry& geometry);

}  // namespace morvane
