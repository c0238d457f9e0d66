// Page rendering: the BMP image of one page, its headers and pixels, its
// agreement with the listing, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/page_test_support.h"
#include "internal/prompt_driver.h"
#include "pages/listing.h"
#include "pages/render.h"
#include "pdf/pdfium.h"
#include "interface/archive_entry.h"
#include "settings/settings.h"
#include "support/test_env.h"
#include "win/handles.h"

namespace {

using pagetest::WorkFolder;
using pagetest::WorkFolderFiles;
using prompttest::Answer;
using prompttest::PromptDriver;

// The image's header fields, read by offset.
struct ImageView {
    const unsigned char* bytes;
    size_t size;
    uint32_t u32(size_t offset) const {
        uint32_t v;
        memcpy(&v, bytes + offset, 4);
        return v;
    }
    int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
    int32_t width() const { return i32(18); }
    int32_t height() const { return -i32(22); }
    size_t stride() const { return (3 * static_cast<size_t>(width()) + 3) & ~static_cast<size_t>(3); }
    const unsigned char* pixel(int x, int y) const { return bytes + 54 + stride() * y + 3 * x; }
};

class PageRenderTest : public pagetest::PageTest {
protected:
    // Renders a page; every prompt shown is cancelled.
    int Render(const std::wstring& source, uint64_t index, win::UniqueLocal& image) {
        PromptDriver driver({});
        HLOCAL out = nullptr;
        int rc = RenderPageImage(source.c_str(), index, &out);
        image.reset(out);
        return rc;
    }
    static ImageView View(const win::UniqueLocal& image) {
        return {image.as<unsigned char>(), LocalSize(image.get())};
    }
};

std::vector<unsigned char> Head(const win::UniqueLocal& image) {
    const auto* bytes = image.as<unsigned char>();
    return std::vector<unsigned char>(bytes, bytes + 54);
}

std::vector<unsigned char> WithZeroTail(std::vector<unsigned char> head) {
    head.resize(54, 0);
    return head;
}

TEST_F(PageRenderTest, HeadersOfALetterPage) {
    win::UniqueLocal image;
    ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
    EXPECT_EQ(LocalSize(image.get()), 1454166u);
    EXPECT_EQ(Head(image),
              WithZeroTail({0x42, 0x4D, 0x56, 0x30, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                            0x28, 0x00, 0x00, 0x00, 0x64, 0x02, 0x00, 0x00, 0xE8, 0xFC, 0xFF, 0xFF, 0x01, 0x00,
                            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x30, 0x16, 0x00}));

    SetDpi("1");
    ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
    EXPECT_EQ(LocalSize(image.get()), 70u);
    EXPECT_EQ(Head(image),
              WithZeroTail({0x42, 0x4D, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                            0x28, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x00,
                            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}));
}

TEST_F(PageRenderTest, ImageGeometry) {
    struct Case {
        const wchar_t* fixture;
        const char* dpi;
        int32_t width;
        int32_t height;
        uint32_t stride;
        uint32_t length;
    };
    const Case cases[] = {
        {L"pages_square300.pdf", "1", 1, 1, 4, 58},
        {L"a4_one_page.pdf", "150", 297, 420, 892, 374694},
        {L"a4_one_page.pdf", "300", 595, 841, 1788, 1503762},
        {L"pages_width110.pdf", "150", 55, 100, 168, 16854},
        {L"blank_letter.pdf", "72", 146, 190, 440, 83654},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testenv::Narrow(c.fixture) << " dpi " << c.dpi);
        SetDpi(c.dpi);
        win::UniqueLocal image;
        ASSERT_EQ(Render(testenv::Fixture(c.fixture), 0, image), 0);
        ImageView v = View(image);
        EXPECT_EQ(v.size, c.length);
        EXPECT_EQ(v.u32(2), c.length);                  // bfSize
        EXPECT_EQ(v.i32(18), c.width);                  // biWidth
        EXPECT_EQ(v.i32(22), -c.height);                // biHeight: top row first
        EXPECT_EQ(v.u32(34), c.stride * c.height);      // biSizeImage
    }
}

TEST_F(PageRenderTest, BlankPageIsWhite) {
    for (const char* dpi : {"300", "149"}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        win::UniqueLocal image;
        ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
        ImageView v = View(image);
        size_t notWhite = 0;
        for (int y = 0; y < v.height(); ++y) {
            const unsigned char* row = v.pixel(0, y);
            for (int i = 0; i < 3 * v.width(); ++i) notWhite += row[i] != 0xFF;
        }
        EXPECT_EQ(notWhite, 0u);
    }
}

TEST_F(PageRenderTest, TopRowFirstInBlueGreenRedOrder) {
    for (const char* dpi : {"300", "150"}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        win::UniqueLocal image;
        ASSERT_EQ(Render(testenv::Fixture(L"pages_corners.pdf"), 0, image), 0);
        ImageView v = View(image);
        // The red square at the page's top-left corner is the first pixel.
        const unsigned char red[] = {0x00, 0x00, 0xFF};
        EXPECT_EQ(memcmp(v.bytes + 54, red, 3), 0);
        // The blue one at the bottom-right is the last pixel of the last row.
        const unsigned char blue[] = {0xFF, 0x00, 0x00};
        const unsigned char* last = v.pixel(v.width() - 1, v.height() - 1);
        EXPECT_EQ(memcmp(last, blue, 3), 0);
        // The other two corners are white.
        const unsigned char white[] = {0xFF, 0xFF, 0xFF};
        EXPECT_EQ(memcmp(v.pixel(v.width() - 1, 0), white, 3), 0);
        EXPECT_EQ(memcmp(v.pixel(0, v.height() - 1), white, 3), 0);
    }
}

using GetStrideFn = int (*)(FPDF_BITMAP);

TEST_F(PageRenderTest, PixelBlockIsTheEnginesRenderUnchanged) {
    auto getStride = reinterpret_cast<GetStrideFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"pdfium.dll"), "FPDFBitmap_GetStride")));
    ASSERT_NE(getStride, nullptr);
    testenv::ScratchDir dir;
    for (const wchar_t* fixture : {L"pages_corners.pdf", L"pages_mixed.pdf", L"three_pages.pdf"}) {
        for (unsigned dpi : {300u, 113u}) {
            SCOPED_TRACE(testing::Message() << testenv::Narrow(fixture) << " dpi " << dpi);
            SetDpi(std::to_string(dpi).c_str());
            std::wstring copy = dir / L"direct.pdf";
            ASSERT_TRUE(CopyFileW(testenv::Fixture(fixture).c_str(), copy.c_str(), FALSE));
            ScopedDocument document(FPDF_LoadDocument(testenv::Narrow(copy).c_str(), nullptr));
            ASSERT_TRUE(document);
            int count = FPDF_GetPageCount(document.get());
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE(i);
                ScopedPage page(FPDF_LoadPage(document.get(), i));
                ASSERT_TRUE(page);
                int w = static_cast<int>(FPDF_GetPageWidth(page.get()) * dpi / 300.0);
                int h = static_cast<int>(FPDF_GetPageHeight(page.get()) * dpi / 300.0);
                if (w < 1 || h < 1) continue;  // no image; the failure tests cover it
                ScopedBitmap bitmap(FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGR, nullptr, 0));
                ASSERT_TRUE(bitmap);
                FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0x00FFFFFF);
                FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, 0);
                size_t stride = static_cast<size_t>(getStride(bitmap.get()));

                win::UniqueLocal image;
                ASSERT_EQ(Render(testenv::Fixture(fixture), static_cast<uint64_t>(i), image), 0);
                ImageView v = View(image);
                ASSERT_EQ(v.width(), w);
                ASSERT_EQ(v.height(), h);
                EXPECT_EQ(v.stride(), stride);
                ASSERT_EQ(v.size, 54 + stride * h);
                EXPECT_EQ(memcmp(v.bytes + 54, FPDFBitmap_GetBuffer(bitmap.get()), stride * h), 0);
            }
        }
    }
}

// Every fixture folder entry, sub-folders included.
void CollectDocuments(const std::wstring& folder, std::vector<std::wstring>& out) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L".." || name[0] == L'.') continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            CollectDocuments(folder + L"\\" + name, out);
        } else {
            out.push_back(folder + L"\\" + name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

TEST_F(PageRenderTest, ListedSizeIsTheImageLengthForEveryPageOfEveryFixture) {
    StoreRememberedPassword(L"secret");
    std::vector<std::wstring> documents;
    std::wstring folder = testenv::Fixture(L"");
    CollectDocuments(folder.substr(0, folder.size() - 1), documents);
    ASSERT_GT(documents.size(), 10u);
    int rendered = 0;
    for (const char* dpi : {"300", "97"}) {
        SetDpi(dpi);
        for (const std::wstring& source : documents) {
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << " dpi " << dpi);
            HLOCAL out = nullptr;
            int rc;
            {
                PromptDriver driver({});
                rc = BuildListing(source.c_str(), &out);
            }
            if (rc != 0) continue;
            win::UniqueLocal listing(out);
            // A page tree may claim a million pages that are not there: every
            // member with an image is rendered, of those without only a few.
            int withoutImage = 0;
            for (const ArchiveEntryW* r = listing.as<ArchiveEntryW>(); !IsTerminator(*r); ++r) {
                SCOPED_TRACE(r->position);
                if (r->filesize == 54 && ++withoutImage > 4) continue;
                win::UniqueLocal image;
                int imageRc = Render(source, r->position, image);
                if (imageRc != 0) {
                    // No image: the listing must not have promised one.
                    EXPECT_EQ(imageRc, 2);
                    EXPECT_EQ(r->filesize, 54u);
                    continue;
                }
                ++rendered;
                ImageView v = View(image);
                EXPECT_EQ(v.size, r->filesize);
                EXPECT_EQ(v.u32(2), r->filesize);
            }
        }
    }
    EXPECT_GT(rendered, 20);
}

TEST_F(PageRenderTest, DpiChangedAfterListingIsFollowedAndBfSizeTellsTheLength) {
    HLOCAL out = nullptr;
    ASSERT_EQ(BuildListing(testenv::Fixture(L"blank_letter.pdf").c_str(), &out), 0);
    win::UniqueLocal listing(out);
    EXPECT_EQ(listing.as<ArchiveEntryW>()[0].filesize, 1454166u);

    SetDpi("150");
    win::UniqueLocal image;
    ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
    ImageView v = View(image);
    EXPECT_EQ(v.size, 364374u);
    EXPECT_EQ(v.u32(2), 364374u);
    EXPECT_EQ(v.width(), 306);
}

TEST_F(PageRenderTest, FailuresLeaveTheOutImageAndNoCopy) {
    struct Case {
        std::wstring source;
        uint64_t index;
        const char* dpi;
        int prompts;
    };
    const Case cases[] = {
        {testenv::Fixture(L"one_page.pdf"), 1, "300", 0},
        {testenv::Fixture(L"three_pages.pdf"), 3, "300", 0},
        {testenv::Fixture(L"three_pages.pdf"), 0x80000000ull, "300", 0},
        // Cut to the engine's int these would name pages 0 and 1.
        {testenv::Fixture(L"three_pages.pdf"), 0x100000000ull, "300", 0},
        {testenv::Fixture(L"three_pages.pdf"), 0x100000001ull, "300", 0},
        {testenv::Fixture(L"three_pages.pdf"), ~0ull, "300", 0},
        {testenv::Fixture(L"no_pages.pdf"), 0, "300", 0},
        {testenv::Fixture(L"not_a_pdf.txt"), 0, "300", 0},
        {testenv::Fixture(L"empty.pdf"), 0, "300", 0},
        {testenv::PrivateTemp() + L"\\no such file.pdf", 0, "300", 0},
        {L"", 0, "300", 0},
        {testenv::Fixture(L"pages_unloadable.pdf"), 1, "300", 0},
        {testenv::Fixture(L"blank_letter.pdf"), 0, "0", 0},
        {testenv::Fixture(L"blank_letter.pdf"), 0, "30000", 0},       // beyond 2147483647 bytes
        {testenv::Fixture(L"blank_letter.pdf"), 0, "2000000000", 0},  // W beyond the 32-bit range
        {testenv::Fixture(L"protected_aes256.pdf"), 0, "300", 1},     // prompt cancelled
        {testenv::Fixture(L"protected_rc4.pdf"), 2, "300", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << testenv::Narrow(c.source) << " page " << c.index << " dpi " << c.dpi);
        SetDpi(c.dpi);
        HLOCAL image = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5A5A5A5A));
        int rc;
        int prompts;
        {
            PromptDriver driver({});
            rc = RenderPageImage(c.source.c_str(), c.index, &image);
            prompts = driver.prompts();
        }
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(image, reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5A5A5A5A)));
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_TRUE(WorkFolderFiles().empty());
    }
}

TEST_F(PageRenderTest, PasswordTypedIntoThePromptOpensTheDocument) {
    PromptDriver driver({{Answer::Enter, "secret"}});
    HLOCAL out = nullptr;
    ASSERT_EQ(RenderPageImage(testenv::Fixture(L"protected_aes256.pdf").c_str(), 2, &out), 0);
    win::UniqueLocal image(out);
    EXPECT_EQ(driver.prompts(), 1);
    EXPECT_EQ(LocalSize(image.get()), 1454166u);
}

TEST_F(PageRenderTest, WorkingFolderGoesUnlessOtherFilesAreInIt) {
    win::UniqueLocal image;
    ASSERT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 0, image), 0);
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));
    // A page the document does not have: the folder goes all the same.
    EXPECT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 5, image), 2);
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));

    ASSERT_TRUE(CreateDirectoryW(WorkFolder().c_str(), nullptr));
    ASSERT_TRUE(testenv::WriteFileBytes(WorkFolder() + L"\\other.txt", "x", 1));
    ASSERT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 0, image), 0);
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{L"other.txt"});
}

}  // namespace
