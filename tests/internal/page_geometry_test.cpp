// The page pixel-size rule, the BMP headers built from it, record time stamps
// and member names: the arithmetic and text rules behind listing and rendering.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "image/bmp_header.h"
#include "pages/member_name.h"
#include "image/page_geometry.h"
#include "pages/timestamp.h"

using namespace morvane;

namespace {

struct SizeCase {
    double width;
    double height;
    unsigned dpi;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t stride;
    uint64_t listed;
    bool renderable;
};

TEST(PageGeometry, SizesFollowTheRule) {
    const SizeCase cases[] = {
        {612, 792, 300, 612, 792, 1836, 1454166, true},
        {612, 792, 150, 306, 396, 920, 364374, true},
        {612, 792, 72, 146, 190, 440, 83654, true},
        {595.276, 841.89, 300, 595, 841, 1788, 1503762, true},
        {595.276, 841.89, 150, 297, 420, 892, 374694, true},
        // Product first: 110 * 150 / 300 is 55, where 110 / 300 * 150 is 54.99999999999999.
        {110, 200, 150, 55, 100, 168, 16854, true},
        {612, 792, 1, 2, 2, 8, 70, true},
        {300, 300, 1, 1, 1, 4, 58, true},
        {612, 792, 600, 1224, 1584, 3672, 54 + 3672ull * 1584, true},
        // dpi 0 and a page the engine could not load (0 x 0 points): no pixels.
        {612, 792, 0, 0, 0, 0, 54, false},
        {0, 0, 300, 0, 0, 0, 54, false},
        {0.9, 500, 300, 0, 500, 0, 54, false},
        {500, 0.9, 300, 500, 0, 1500, 54, false},
        {10, 14400, 20, 0, 960, 0, 54, false},  // by dpi a side under one pixel stays none
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at dpi " << c.dpi);
        PageGeometry g = MeasurePage(c.width, c.height, c.dpi);
        EXPECT_TRUE(g.measurable);
        EXPECT_EQ(g.width, c.pixelWidth);
        EXPECT_EQ(g.height, c.pixelHeight);
        EXPECT_EQ(g.stride, c.stride);
        EXPECT_EQ(ListedImageSize(g), c.listed);
        EXPECT_EQ(g.renderable, c.renderable);
        EXPECT_EQ(static_cast<uint64_t>(g.imageLength), c.listed);
    }
}

TEST(PageGeometry, SizesFittedToPixels) {
    struct Case {
        double width;
        double height;
        int32_t fitWidth;  // 0: not set
        int32_t fitHeight;
        int32_t pixelWidth;
        int32_t pixelHeight;
        uint64_t listed;
        bool renderable;
    };
    const Case cases[] = {
        // Height alone: that many rows, the width from the page's shape, truncated.
        {612, 792, 0, 1080, 834, 1080, 2704374, true},          // Letter, portrait
        {792, 612, 0, 1080, 1397, 1080, 4527414, true},         // landscape
        {1, 100, 0, 1080, 10, 1080, 34614, true},               // a 1 x 100 strip
        {100, 1, 0, 1080, 108000, 1080, 349920054, true},       // and lying down
        {2383.94, 3370.39, 0, 1080, 763, 1080, 2475414, true},  // A0 poster
        {250.5, 400, 0, 1080, 676, 1080, 2190294, true},        // 400 x 250.5 turned by /Rotate 90
        // Product first: 110 * 150 / 300 is 55, where 110 / 300 * 150 is 54.99999999999999.
        {110, 300, 0, 150, 55, 150, 25254, true},
        // Width alone.
        {612, 792, 1920, 0, 1920, 2484, 14307894, true},
        {1, 100, 1, 0, 1, 100, 454, true},
        // Both: the largest image inside the box.
        {612, 792, 1920, 1080, 834, 1080, 2704374, true},       // the height decides
        {792, 612, 1000, 1080, 1000, 772, 2316054, true},       // the width decides
        {100, 1, 1920, 1080, 1920, 19, 109494, true},
        {300, 300, 50, 50, 50, 50, 7654, true},
        // A side under one pixel is one pixel: every fitted page has an image.
        {1, 10000, 0, 1080, 1, 1080, 54 + 4 * 1080, true},
        {10, 14400, 0, 1080, 1, 1080, 54 + 4 * 1080, true},     // 0.75 across
        {14400, 10, 1000, 0, 1000, 1, 54 + 3000, true},         // 0.69 high
        {14400, 10, 1000, 1080, 1000, 1, 54 + 3000, true},      // the width decides
        {10, 14400, 1000, 1080, 1, 1080, 54 + 4 * 1080, true},  // the height decides
        {0.001, 0.001, 1, 1, 1, 1, 58, true},
        // A page of no size: no pixels.
        {0, 0, 0, 1080, 0, 0, 54, false},
        {0, 0, 1920, 1080, 0, 0, 54, false},
        {612, 0, 1920, 0, 0, 0, 54, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " in " << c.fitWidth << " x "
                                        << c.fitHeight);
        PageScale scale;
        scale.dpi = 77;  // not used
        scale.width = c.fitWidth;
        scale.height = c.fitHeight;
        PageGeometry g = MeasurePage(c.width, c.height, scale);
        EXPECT_TRUE(g.measurable);
        EXPECT_EQ(g.width, c.pixelWidth);
        EXPECT_EQ(g.height, c.pixelHeight);
        EXPECT_EQ(ListedImageSize(g), c.listed);
        EXPECT_EQ(g.renderable, c.renderable);
        if (c.fitHeight > 0) {
            EXPECT_LE(g.height, c.fitHeight);
        }
        if (c.fitWidth > 0) {
            EXPECT_LE(g.width, c.fitWidth);
        }
    }

    // Neither set: the dpi rule, whatever the scale holds besides.
    PageScale byDpi;
    byDpi.dpi = 150;
    PageGeometry g = MeasurePage(612, 792, byDpi);
    EXPECT_EQ(g.width, 306);
    EXPECT_EQ(g.height, 396);

    // Beyond the image length limit, or a page of no real size: no image.
    PageScale tall;
    tall.height = 32767;
    EXPECT_FALSE(MeasurePage(100, 1, tall).measurable);  // 3276700 x 32767
    EXPECT_FALSE(MeasurePage(612, 792, tall).measurable);  // Letter: 25318 x 32767, 2.5 GB
    tall.height = 30000;
    EXPECT_TRUE(MeasurePage(612, 792, tall).renderable);  // 23181 x 30000, 2.1 GB
    tall.height = 32767;
    EXPECT_FALSE(MeasurePage(std::numeric_limits<double>::infinity(), 1, tall).measurable);
    EXPECT_EQ(ListedImageSize(MeasurePage(std::numeric_limits<double>::quiet_NaN(), 1, tall)), 54u);
}

// The largest settings that still give a page a picture, as the user guide,
// the sample settings file and the settings dialog state them: one more and
// the image would pass 2 GB.
TEST(PageGeometry, LargestSettingsThatGiveAPicture) {
    struct Case {
        double width, height;  // points
        unsigned dpi;
        int32_t fitWidth, fitHeight;  // the one set is the largest that gives a picture
    } cases[] = {
        {612, 792, 11528, 0, 0},          // Letter
        {612, 792, 300, 0, 30436},
        {612, 792, 300, 23518, 0},
        {595.276, 841.89, 300, 0, 31818},  // A4
        {595.276, 841.89, 300, 22497, 0},
        {841.89, 595.276, 300, 0, 22497},  // A4 on its side
        {792, 612, 300, 0, 23519},         // Letter on its side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " dpi " << c.dpi << " width " << c.fitWidth
                                        << " height " << c.fitHeight);
        PageScale scale;
        scale.dpi = c.dpi;
        scale.width = c.fitWidth;
        scale.height = c.fitHeight;
        EXPECT_TRUE(MeasurePage(c.width, c.height, scale).renderable);
        if (c.fitWidth) {
            ++scale.width;
        } else if (c.fitHeight) {
            ++scale.height;
        } else {
            ++scale.dpi;
        }
        EXPECT_FALSE(MeasurePage(c.width, c.height, scale).measurable);
    }
}

TEST(PageGeometry, SizesBeyondTheSigned32BitRangeHaveNoImage) {
    // W = 1, stride 4: the largest height whose length still fits is 536870898
    // (length 2147483646); one row more is 2147483650.
    PageGeometry fits = MeasurePage(1, 536870898, 300);
    EXPECT_TRUE(fits.renderable);
    EXPECT_EQ(ListedImageSize(fits), 2147483646u);

    struct Case {
        double width;
        double height;
        unsigned dpi;
    };
    const Case cases[] = {
        {1, 536870899, 300},
        {612, 792, 30000},          // 61200 x 79200 pixels: 14.5 GB
        {612, 792, 2000000000},     // W = 4080000000
        {2147483648.0, 1, 300},     // W one beyond the range
        {2147483647.0, 0, 300},     // W fits, its stride does not
        {1, 1e300, 300},
        {std::numeric_limits<double>::infinity(), 1, 300},
        {std::numeric_limits<double>::quiet_NaN(), 792, 300},
        {612, std::numeric_limits<double>::quiet_NaN(), 300},
        {-612, 792, 300},
        {612, -792, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at dpi " << c.dpi);
        PageGeometry g = MeasurePage(c.width, c.height, c.dpi);
        EXPECT_FALSE(g.measurable);
        EXPECT_FALSE(g.renderable);
        EXPECT_EQ(ListedImageSize(g), 54u);
    }
}

TEST(PageGeometry, WidthAtTheTopOfTheRange) {
    PageGeometry g = MeasurePage(2147483647.0, 0, 300);
    EXPECT_EQ(ListedImageSize(g), 54u);
    // Height 1 would need a stride of 6442450944 bytes.
    EXPECT_FALSE(MeasurePage(2147483647.0, 1, 300).renderable);
    // The widest page of one row that fits: stride 2147483592 = 3 * 715827863 + 3, rounded down.
    PageGeometry widest = MeasurePage(715827863, 1, 300);
    EXPECT_TRUE(widest.renderable);
    EXPECT_EQ(widest.stride, 2147483592);
    EXPECT_EQ(ListedImageSize(widest), 2147483646u);
    EXPECT_FALSE(MeasurePage(715827865, 1, 300).renderable);
}

std::vector<unsigned char> HeaderBytes(const PageGeometry& g) {
    BmpHeaders h = MakeBmpHeaders(g);
    std::vector<unsigned char> bytes(sizeof h);
    memcpy(bytes.data(), &h, sizeof h);
    return bytes;
}

std::vector<unsigned char> WithZeroTail(std::vector<unsigned char> head) {
    head.resize(54, 0);
    return head;
}

TEST(BmpHeaders, BytesAsTheImageFormatWantsThem) {
    EXPECT_EQ(HeaderBytes(MeasurePage(612, 792, 300)),
              WithZeroTail({0x42, 0x4D, 0x56, 0x30, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                            0x28, 0x00, 0x00, 0x00, 0x64, 0x02, 0x00, 0x00, 0xE8, 0xFC, 0xFF, 0xFF, 0x01, 0x00,
                            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x30, 0x16, 0x00}));
    EXPECT_EQ(HeaderBytes(MeasurePage(612, 792, 1)),
              WithZeroTail({0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                            0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00,
                            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}));
}

TEST(RecordTimestamp, FileTimesBecomeSeconds) {
    struct Case {
        uint64_t fileTime;
        int64_t expected;
    };
    const Case cases[] = {
        {133590384007500000ull, 1714564800},    // 2024-05-01 12:00:00.75 UTC, cut to the second
        {116444736000000000ull, 0},             // 1970-01-01
        {116444735985000000ull, -1},            // 1.5 s before 1970: toward zero
        {116444735995000000ull, 0},             // 0.5 s before 1970
        {137919572470000000ull, 2147483647},    // 2038-01-19 03:14:07
        {137919572480000000ull, -2147483648ll}, // one second later the low 32 bits turn negative
        {138534624000000000ull, -2085978496},   // 2040-01-01
        {0, 1240428288},                        // 1601: -11644473600 s, low 32 bits
        {~0ull, 1240428288},                    // beyond the signed range: wraps, no overflow
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordTimestamp(c.fileTime), c.expected) << c.fileTime;
    }
}

std::wstring Stem(const wchar_t* path) {
    size_t length = 0;
    const wchar_t* stem = MemberStem(path, &length);
    return std::wstring(stem, length);
}

std::wstring Name(const std::wstring& stem, int index) {
    wchar_t name[kMemberNameCapacity];
    wmemset(name, L'#', kMemberNameCapacity);
    FormatMemberName(stem.c_str(), stem.size(), index, name);
    EXPECT_NE(std::wmemchr(name, L'\0', kMemberNameCapacity), nullptr) << "name not terminated";
    return name;
}

TEST(MemberName, StemIsTheFileNameWithoutItsExtension) {
    struct Case {
        const wchar_t* path;
        const wchar_t* stem;
    };
    const Case cases[] = {
        {L"C:\\docs\\report.pdf", L"report"},
        {L"C:\\docs\\annual.report.pdf", L"annual.report"},
        {L"C:\\docs\\noext", L"noext"},
        {L"C:\\my.docs\\noext", L"noext"},
        {L"report.PDF", L"report"},
        {L"\\\\server\\share\\r\x00E9sum\x00E9.pdf", L"r\x00E9sum\x00E9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stem(c.path), c.stem) << c.path;
}

TEST(MemberName, StemAndThreeDigitIndex) {
    EXPECT_EQ(Name(L"report", 0), L"report000.bmp");
    EXPECT_EQ(Name(L"report", 41), L"report041.bmp");
    EXPECT_EQ(Name(L"report", 1234), L"report1234.bmp");
    EXPECT_EQ(Name(L"report", 2147483647), L"report2147483647.bmp");
    EXPECT_EQ(Name(L"", 7), L"007.bmp");
}

TEST(MemberName, StemsThatFitAreKeptWhole) {
    // 192 characters and a three-digit index make 199, the field's limit.
    std::wstring stem(192, L's');
    EXPECT_EQ(Name(stem, 999), stem + L"999.bmp");
    std::wstring four(191, L's');
    EXPECT_EQ(Name(four, 1000), four + L"1000.bmp");
}

TEST(MemberName, LongStemsAreShortenedToDistinctStableNames) {
    for (size_t length : {192u, 193u, 250u, 1000u}) {
        SCOPED_TRACE(length);
        std::wstring stem(length, L'x');
        std::set<std::wstring> names;
        const int pages = 1100;  // crosses from three index digits to four
        for (int i = 0; i < pages; ++i) {
            std::wstring name = Name(stem, i);
            EXPECT_LE(name.size(), 199u);
            EXPECT_EQ(name.substr(name.size() - 4), L".bmp");
            EXPECT_EQ(name.substr(0, 100), stem.substr(0, 100));
            EXPECT_EQ(Name(stem, i), name);  // the same every time
            names.insert(name);
        }
        EXPECT_EQ(names.size(), static_cast<size_t>(pages));
    }
    // Shortened form: as much of the stem as fits, "~", the stem's hash, the index.
    std::wstring name = Name(std::wstring(193, L'x'), 5);
    ASSERT_EQ(name.size(), 199u);
    EXPECT_EQ(name.substr(0, 183), std::wstring(183, L'x'));
    EXPECT_EQ(name[183], L'~');
    EXPECT_EQ(name.substr(192), L"005.bmp");
}

TEST(MemberName, LongStemsDifferingOnlyInTheirTailStayApart) {
    std::wstring a(240, L'y');
    std::wstring b = a;
    b[239] = L'z';
    EXPECT_NE(Name(a, 0), Name(b, 0));
}

TEST(MemberName, CutNeverSplitsASurrogatePair) {
    // The cut falls at 183 characters; a pair at 182/183 is left out whole.
    std::wstring stem(182, L'a');
    stem += L"\xD83D\xDE00";
    stem += std::wstring(20, L'b');
    std::wstring name = Name(stem, 0);
    EXPECT_EQ(name.size(), 198u);
    EXPECT_EQ(name.substr(0, 182), std::wstring(182, L'a'));
    EXPECT_EQ(name[182], L'~');
}

}  // namespace
