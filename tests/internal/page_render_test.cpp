// Page rendering: the BMP image of one page, its headers and pixels, its
// agreement with the listing, and what a failure leaves behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "internal/page_test_support.h"
#include "files/working_copy.h"
#include "internal/prompt_driver.h"
#include "pages/listing.h"
#include "image/page_geometry.h"
#include "pages/render.h"
#include "documents/kept_documents.h"
#include "engine/pdfium.h"
#include "interface/archive_entry.h"
#include "interface/module_file.h"
#include "settings/settings.h"
#include "support/annotation_marks.h"
#include "support/test_env.h"
#include "win/handles.h"

using namespace morvane;

namespace {

using pagetest::WorkFolder;
using pagetest::WorkFolderFiles;
using prompttest::Answer;
using prompttest::PromptDriver;

// The image's header fields, read by offset.
struct ImageView {
    // Borrowed from the image block: the view is valid only until the UniqueLocal it came from is
    // reset or destroyed.
    const unsigned char* bytes;
    size_t size;
    // Copies the four bytes instead of reading through a pointer, since fields such as those at 2,
    // 18 and 22 are not aligned to four. The offset is not checked against size, so the image must
    // hold its headers.
    uint32_t u32(size_t offset) const {
        uint32_t v;
        memcpy(&v, bytes + offset, 4);
        return v;
    }
    int32_t i32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
    int32_t width() const { return i32(18); }
    // The stored height is negative because the rows run from the top down. Negating it gives the
    // row count.
    int32_t height() const { return -i32(22); }
    // Rounds a row of three bytes per pixel up to a multiple of four: 55 pixels take 165 bytes and
    // a stride of 168, 146 pixels take 438 and a stride of 440.
    size_t stride() const { return (3 * static_cast<size_t>(width()) + 3) & ~static_cast<size_t>(3); }
    // Row 0 is the top of the page. Neither coordinate is checked, so callers stay below width()
    // and height().
    const unsigned char* pixel(int x, int y) const { return bytes + 54 + stride() * y + 3 * x; }
};

// Tests go through Render and read the result through View. Those that answer a prompt, or check
// the out value of a failed call, use pagetest::Render directly.
class PageRenderTest : public pagetest::PageTest {
protected:
    // Renders a page; every prompt shown is cancelled.
    int Render(const std::wstring& source, uint64_t index, win::UniqueLocal& image) {
        PromptDriver driver({});
        HLOCAL out = nullptr;
        int rc = pagetest::Render(source.c_str(), index, &out);
        // On failure out is still null here unless the request set it, so the caller's image is
        // emptied and a test cannot read an earlier one by mistake.
        image.reset(out);
        return rc;
    }
    // The size is that of the memory block and not the one the headers claim, so a test can hold
    // the two against each other.
    static ImageView View(const win::UniqueLocal& image) {
        return {image.as<unsigned char>(), LocalSize(image.get())};
    }
};

// The 54 bytes are the 14 of the BMP file header and the 40 of the info header. The image must be
// at least that long.
std::vector<unsigned char> Head(const win::UniqueLocal& image) {
    const auto* bytes = image.as<unsigned char>();
    return std::vector<unsigned char>(bytes, bytes + 54);
}

// The expected lists below give 38 bytes. The remaining 16, the end of the info header, are zero
// and filled in here.
std::vector<unsigned char> WithZeroTail(std::vector<unsigned char> head) {
    head.resize(54, 0);
    return head;
}

TEST_F(PageRenderTest, HeadersOfALetterPage) {
    win::UniqueLocal image;
    // No dpi has been set at this point, so the expected size also depends on the default of 300.
    // The bytes 56 30 16 00 are 1454166, and E8 FC FF FF is -792.
    ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
    EXPECT_EQ(LocalSize(image.get()), 1454166u);
    EXPECT_EQ(Head(image),
              WithZeroTail({0x42, 0x4D, 0x56, 0x30, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
                            0x28, 0x00, 0x00, 0x00, 0x64, 0x02, 0x00, 0x00, 0xE8, 0xFC, 0xFF, 0xFF, 0x01, 0x00,
                            0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x30, 0x16, 0x00}));

    // At dpi 1 the sides are 2.04 and 2.64 pixels, both cut to 2. Six bytes a row are padded to 8,
    // so the image is 54 + 16 = 70 bytes.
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
    // A4 at 150 dpi is 297 pixels wide: 891 bytes, padded to 892, times 420 rows, plus 54, gives
    // 374694.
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
        // The info header counts the pixel block alone, padding included, without the 54 bytes of
        // headers.
        EXPECT_EQ(v.u32(34), c.stride * c.height);      // biSizeImage
    }
}

TEST_F(PageRenderTest, BlankPageIsWhite) {
    // At 300 dpi the rows have no padding. At 149 a row is 303 pixels, or 909 bytes, in a stride
    // of 912, so a wrong row start would show.
    for (const char* dpi : {"300", "149"}) {
        SCOPED_TRACE(dpi);
        SetDpi(dpi);
        win::UniqueLocal image;
        ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
        ImageView v = View(image);
        // Bytes are counted and checked once, so a bad image gives one failure and not one for
        // every byte.
        size_t notWhite = 0;
        for (int y = 0; y < v.height(); ++y) {
            const unsigned char* row = v.pixel(0, y);
            // Stops after the last pixel: the padding bytes of the row are not required to be
            // white.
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
        // The four corners together fix the orientation. An image flipped or mirrored along one
        // axis would put a white corner where a coloured one belongs, and swapped colour bytes
        // would exchange red and blue.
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
    // Looks the function up by name in the engine module that is already loaded. GetModuleHandleW
    // does not load a module, so the engine has to be in the process by now.
    auto getStride = reinterpret_cast<GetStrideFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(kEngineFileName), "FPDFBitmap_GetStride")));
    ASSERT_NE(getStride, nullptr);
    testenv::ScratchDir dir;
    for (const wchar_t* fixture : {L"pages_corners.pdf", L"pages_mixed.pdf", L"three_pages.pdf"}) {
        // At 113 dpi a 612 point page is 230 pixels wide: 690 bytes in a stride of 692. The
        // comparison then covers padded rows too, which 300 dpi does not give for that width.
        for (unsigned dpi : {300u, 113u}) {
            SCOPED_TRACE(testing::Message() << testenv::Narrow(fixture) << " dpi " << dpi);
            SetDpi(std::to_string(dpi).c_str());
            std::wstring copy = dir / L"direct.pdf";
            // The engine's direct calls open a copy, so the module's request has the fixture to
            // itself. FALSE lets each pass overwrite the copy of the one before, whose document is
            // closed at the end of its pass.
            ASSERT_TRUE(CopyFileW(testenv::Fixture(fixture).c_str(), copy.c_str(), FALSE));
            ScopedDocument document(FPDF_LoadDocument(testenv::Narrow(copy).c_str(), nullptr));
            ASSERT_TRUE(document);
            int count = FPDF_GetPageCount(document.get());
            for (int i = 0; i < count; ++i) {
                SCOPED_TRACE(i);
                ScopedPage page(FPDF_LoadPage(document.get(), i));
                ASSERT_TRUE(page);
                // Multiplies before dividing and cuts the fraction, in the same order as the page
                // size rule. With 110 points at 150 dpi this gives 55, where dividing first would
                // end just below 55 and be cut to 54.
                int w = static_cast<int>(FPDF_GetPageWidth(page.get()) * dpi / 300.0);
                int h = static_cast<int>(FPDF_GetPageHeight(page.get()) * dpi / 300.0);
                if (w < 1 || h < 1) continue;  // no image; the failure tests cover it
                ScopedBitmap bitmap(FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGR, nullptr, 0));
                ASSERT_TRUE(bitmap);
                // The bitmap has to be filled first, because the engine draws only the page's
                // content over what is there. BGR has no alpha channel, so the zero in the top
                // byte does not matter.
                FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0x00FFFFFF);
                FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, 0);
                size_t stride = static_cast<size_t>(getStride(bitmap.get()));

                win::UniqueLocal image;
                ASSERT_EQ(Render(testenv::Fixture(fixture), static_cast<uint64_t>(i), image), 0);
                ImageView v = View(image);
                // Width and height are asserted, not just expected, because the memcmp below reads
                // stride * h bytes from both blocks.
                ASSERT_EQ(v.width(), w);
                ASSERT_EQ(v.height(), h);
                EXPECT_EQ(v.stride(), stride);
                ASSERT_EQ(v.size, 54 + stride * h);
                // Covers whole rows, so the padding bytes must match the engine's as well as the
                // pixels.
                EXPECT_EQ(memcmp(v.bytes + 54, FPDFBitmap_GetBuffer(bitmap.get()), stride * h), 0);
            }
        }
    }
}

// Every fixture folder entry, sub-folders included.
void CollectDocuments(const std::wstring& folder, std::vector<std::wstring>& out) {
    // Adds to out and never clears it, which lets the recursion for sub-folders gather into the
    // same list. A folder that cannot be searched adds nothing.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        // Following "." or ".." would recurse without end. Other names that begin with a dot are
        // skipped too. In a do-while loop continue jumps to the condition, so the search still
        // moves on to the next entry.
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
    // Protected fixtures that open with this password are covered without a prompt. Any that still
    // ask have the prompt cancelled, fail to list and are skipped.
    StoreRememberedPassword(L"secret");
    std::vector<std::wstring> documents;
    std::wstring folder = testenv::Fixture(L"");
    // Takes off the separator at the end, since CollectDocuments puts its own between folder and
    // name.
    CollectDocuments(folder.substr(0, folder.size() - 1), documents);
    // Guards against a wrong folder: with an empty list the loops below would check nothing and
    // pass.
    ASSERT_GT(documents.size(), 10u);
    int rendered = 0;
    // At 97 dpi sizes are rarely whole: a Letter page is 197.88 pixels across, cut to 197, with
    // 591 bytes a row padded to 592.
    for (const char* dpi : {"300", "97"}) {
        SetDpi(dpi);
        for (const std::wstring& source : documents) {
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << " dpi " << dpi);
            HLOCAL out = nullptr;
            int rc;
            {
                PromptDriver driver({});
                rc = pagetest::List(source.c_str(), &out);
            }
            // Damaged, empty and locked files are allowed here. They have no listing to compare
            // with.
            if (rc != 0) continue;
            win::UniqueLocal listing(out);
            // A page tree may claim a million pages that are not there: every
            // member with an image is rendered, of those without only a few.
            int withoutImage = 0;
            for (const ArchiveEntryW* r = listing.as<ArchiveEntryW>(); !IsTerminator(*r); ++r) {
                SCOPED_TRACE(r->position);
                // The counter moves only for members of 54 bytes, as && stops at the first false.
                // The first four such members are still rendered, to show that the request fails,
                // and later ones are passed over.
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
                // Three lengths have to agree: the memory block, the listed size and the size in
                // the file header.
                EXPECT_EQ(v.size, r->filesize);
                EXPECT_EQ(v.u32(2), r->filesize);
            }
        }
    }
    // Without this the test would also pass if every page took the failure branch.
    EXPECT_GT(rendered, 20);
}

// The settings of a test run: [UserSetting] lines.
void WriteUserSettings(const std::wstring& path, const std::string& lines) {
    // The text goes after the section line, so lines may also open further sections, as the
    // annotation test does for its password.
    std::string text = "[UserSetting]\r\n" + lines;
    // The file is written whole each time, so no key from an earlier case can linger. An ASSERT
    // that fails in this function ends only the function, not the calling test.
    DeleteFileW(path.c_str());
    ASSERT_TRUE(testenv::WriteFileBytes(path, text.data(), text.size()));
}

// Pages rendered by the module and by the engine itself: with annots=1 the
// module's pixels are those of the engine's own calls, a form-fill
// environment for the document, each page announced to it after loading and
// before closing, the page drawn with its annotations over white and the form
// fields over that.
class EngineDrawing {
public:
    // annotations false: the page alone, as with annots=0 (no environment).
    explicit EngineDrawing(const std::wstring& copy, bool annotations = true) {
        // Tries without a password first and uses "secret" only when the engine reports that one
        // is needed. Any other failure leaves the document empty, and open() tells the caller so.
        document_.reset(FPDF_LoadDocument(testenv::Narrow(copy).c_str(), nullptr));
        if (!document_ && FPDF_GetLastError() == FPDF_ERR_PASSWORD)
            document_.reset(FPDF_LoadDocument(testenv::Narrow(copy).c_str(), "secret"));
        if (!document_) return;
        // The module counts the pages of every document it opens, before
        // anything else: in a damaged page tree that decides what a page is.
        pageCount_ = FPDF_GetPageCount(document_.get());
        annotations_ = annotations;
        // Needs the open document and keeps using info_, which is why both are members and not
        // locals of the constructor.
        if (annotations_) form_.reset(FPDFDOC_InitFormFillEnvironment(document_.get(), &info_));
    }
    bool open() const { return static_cast<bool>(document_); }
    int pageCount() const { return pageCount_; }
    // False when the page has no image; otherwise its pixel block.
    bool Draw(int index, const PageScale& scale, PageGeometry* geometry, std::vector<unsigned char>& pixels) {
        // Loads, measures, announces, draws and takes leave of the page in the order the module is
        // expected to follow. The geometry is filled in for every page that loads, even one
        // without an image.
        ScopedPage page(FPDF_LoadPage(document_.get(), index));
        if (!page) return false;
        const double width = FPDF_GetPageWidth(page.get());
        *geometry = MeasurePage(width, FPDF_GetPageHeight(page.get()), scale);
        FORM_OnAfterLoadPage(page.get(), form_.get());
        bool drawn = false;
        // A page without an image skips the drawing but still reaches the closing call below, so
        // each announced page is also signed off.
        if (geometry->renderable) {
            const int w = geometry->width, h = geometry->height;
            ScopedBitmap bitmap(FPDFBitmap_CreateEx(w, h, FPDFBitmap_BGR, nullptr, 0));
            if (bitmap) {
                FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0x00FFFFFF);
                FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, annotations_ ? FPDF_ANNOT : 0);
                // Comes after the page itself, since the form fields lie on top of it. The
                // position, size and flags have to match the call above or the fields would be
                // shifted against the page.
                if (annotations_) FPDF_FFLDraw(form_.get(), bitmap.get(), page.get(), 0, 0, w, h, 0, FPDF_ANNOT);
                const auto* bytes = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap.get()));
                // The engine's buffer ends with the bitmap at the close of this block, so the
                // bytes are copied out. The cast keeps the product from being worked out in int.
                pixels.assign(bytes, bytes + static_cast<size_t>(geometry->stride) * h);
                drawn = true;
            }
        }
        // Has to run while the page is still loaded: the ScopedPage closes it on return.
        FORM_OnBeforeClosePage(page.get(), form_.get());
        return drawn;
    }

private:
    // Interface version 1 with no callbacks set. Members are destroyed in reverse order, so form_
    // goes first, then document_, and this structure, which the environment refers to, outlives
    // both. Keep the declaration order.
    FPDF_FORMFILLINFO info_ = {1, {}, nullptr, 0, {}, {}};
    ScopedDocument document_;
    int pageCount_ = 0;
    bool annotations_ = true;
    ScopedFormFill form_;
};

TEST_F(PageRenderTest, AnnotatedPixelsAreTheEnginesOwnDrawing) {
    std::vector<std::wstring> documents;
    std::wstring folder = testenv::Fixture(L"");
    CollectDocuments(folder.substr(0, folder.size() - 1), documents);
    ASSERT_GT(documents.size(), 300u);  // the damaged corpus too
    testenv::ScratchDir dir;
    const std::wstring copy = dir / L"direct.pdf";
    int compared = 0;
    int unsteady = 0;  // pages of the damaged corpus that agreed only when drawn again
    // The expected pixels are the same in both modes. What differs is whether the engine's side
    // opens the document anew for each page, as the module does.
    for (const bool fast : {false, true}) {
        for (const std::wstring& source : documents) {
            const bool corpus = source.find(L"\\malformed\\") != std::wstring::npos;
            PageScale scale;
            // Damaged files are drawn at 30 dpi and the rest at 100, so a Letter page is 61 x 79
            // or 204 x 264 pixels. The same scale goes to the settings file and to Draw, and the
            // two must stay equal.
            scale.dpi = corpus ? 30 : 100;
            // The password is stored under its own section so that protected documents open
            // without a prompt, which Render would cancel.
            WriteUserSettings(settings_, std::string("annots=1\r\nfast=") + (fast ? "1" : "0") + "\r\ndpi=" +
                                             std::to_string(scale.dpi) + "\r\n[SystemSetting]\r\npw=secret\r\n");
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << (fast ? " fast" : ""));
            ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
            // As the module does: in the ordinary mode the document opened
            // afresh for every page, in fast mode once for all.
            std::unique_ptr<EngineDrawing> engine(new EngineDrawing(copy));
            // A document the engine itself cannot open has no pixels to compare. The copy left
            // behind is overwritten by the next one.
            if (!engine->open()) continue;
            const int count = engine->pageCount();
            // The first pages and the last (a damaged page tree may claim a great many).
            for (int i = 0; i < count; ++i) {
                // With ten pages this draws 0, 1, 2 and 9.
                if (i >= 3 && i + 1 != count) continue;
                SCOPED_TRACE(i);
                // Page 0 uses the drawing made above, so in the ordinary mode each page gets a
                // document on which no other page has been drawn.
                if (!fast && i > 0) engine.reset(new EngineDrawing(copy));
                win::UniqueLocal image;
                const int rc = Render(source, static_cast<uint64_t>(i), image);
                PageGeometry geometry;
                std::vector<unsigned char> pixels;
                const bool drawn = engine->Draw(i, scale, &geometry, pixels);
                // Where the engine gives no image the module must report 2 and not invent one.
                if (!drawn) {
                    EXPECT_EQ(rc, 2);
                    continue;
                }
                EXPECT_EQ(rc, 0);
                // The image is empty after a failure and must not be viewed.
                if (rc != 0) continue;
                ImageView v = View(image);
                EXPECT_EQ(v.size, 54 + pixels.size());
                EXPECT_EQ(v.width(), geometry.width);
                EXPECT_EQ(v.height(), geometry.height);
                // The sizes are compared first, so memcmp cannot read past the end of the shorter
                // block.
                if (v.size == 54 + pixels.size() && memcmp(v.bytes + 54, pixels.data(), pixels.size()) == 0) {
                    ++compared;
                    continue;
                }
                // A damaged page whose text falls back on a substitute font
                // can come out a few shades apart the first time the engine
                // draws it in a process, whoever asks: drawn once more by
                // both, the two must agree.
                win::UniqueLocal second;
                ASSERT_EQ(Render(source, static_cast<uint64_t>(i), second), 0);
                std::vector<unsigned char> again;
                // A temporary that opens the copy once more, in fast mode too, so nothing from the
                // first drawing is carried over.
                EngineDrawing(copy).Draw(i, scale, &geometry, again);
                // The second try counts only for the damaged corpus. For any other document a
                // first mismatch is a failure, even if the repeat agrees.
                EXPECT_TRUE(corpus && LocalSize(second.get()) == 54 + again.size() &&
                            memcmp(second.as<unsigned char>() + 54, again.data(), again.size()) == 0)
                    << "the module's image is not the engine's";
                ++unsteady;
            }
            // Closes the document before its file is deleted.
            engine.reset();
            DeleteFileW(copy.c_str());
        }
        // Fast mode may still hold documents open. They are let go before the next mode, or the
        // next test, begins.
        CloseKeptDocuments();
    }
    // The two limits work together: enough pages must match at the first drawing, and fewer than
    // five may need the second.
    EXPECT_GT(compared, 60);
    EXPECT_LT(unsteady, 5);
}

TEST_F(PageRenderTest, EachMarkIsDrawnWhereItIsWithAnnotsOnly) {
    using Mark = testenv::AnnotationMark;
    const auto& marks = testenv::kAnnotationMarks;
    for (const char* fast : {"0", "1"}) {
        for (const Mark& m : marks) {
            SCOPED_TRACE(testing::Message() << m.kind << " fast " << fast);
            win::UniqueLocal plain, annotated;
            // The plain image is drawn with the same fast setting as the annotated one, so annots
            // is the only difference between the two.
            WriteUserSettings(settings_, std::string("fast=") + fast + "\r\n");
            ASSERT_EQ(Render(testenv::Fixture(L"annotations.pdf"), m.page, plain), 0);
            WriteUserSettings(settings_, std::string("annots=1\r\nfast=") + fast + "\r\n");
            ASSERT_EQ(Render(testenv::Fixture(L"annotations.pdf"), m.page, annotated), 0);
            ImageView a = View(plain), b = View(annotated);
            // Both images are walked with the same coordinates below, so their sizes have to be
            // equal.
            ASSERT_EQ(a.size, b.size);  // annotations change no size
            // With no dpi set a point is one pixel, so the 200 x 200 loop covers the page and
            // pixel columns can be compared directly with the mark's points.
            ASSERT_EQ(a.width(), 200);
            int inside = 0, outside = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const bool differs = memcmp(a.pixel(x, y), b.pixel(x, y), 3) != 0;
                    // Image rows count from the top and page points from the bottom: row 0 is
                    // point 199 and row 199 is point 0.
                    const int px = x, py = 199 - y;  // in points from the bottom-left
                    // The rectangle includes x0 and y0 but not x1 and y1. A band two pixels wide
                    // around it counts as neither inside nor outside, so a soft edge does not fail
                    // the test: with x0 = 50, columns 48 and 49 are ignored.
                    if (px >= m.x0 && px < m.x1 && py >= m.y0 && py < m.y1)
                        inside += differs;
                    else if (px < m.x0 - 2 || px >= m.x1 + 2 || py < m.y0 - 2 || py >= m.y1 + 2)
                        outside += differs;
                }
            }
            // A mark has to change more than 20 pixels within its rectangle, and nothing beyond
            // the band may change at all.
            EXPECT_GT(inside, 20);
            EXPECT_EQ(outside, 0);
        }
    }
    CloseKeptDocuments();
}

TEST_F(PageRenderTest, FittedToAHeightEveryImageIsThatHighAndAsListed) {
    StoreRememberedPassword(L"secret");
    std::vector<std::wstring> documents;
    std::wstring folder = testenv::Fixture(L"");
    CollectDocuments(folder.substr(0, folder.size() - 1), documents);
    int rendered = 0;
    for (const char* fast : {"0", "1"}) {
        // The dpi is set as well, to show that it has no influence once a height is given: at 97
        // dpi a Letter page would be only 256 rows high.
        WriteUserSettings(settings_, std::string("height=1080\r\ndpi=97\r\nfast=") + fast + "\r\n");
        for (const std::wstring& source : documents) {
            // A damaged file may list yet fail to give the height asked for, so the corpus is left
            // out here.
            if (source.find(L"\\malformed\\") != std::wstring::npos) continue;
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << " fast " << fast);
            HLOCAL out = nullptr;
            int rc;
            {
                PromptDriver driver({});
                rc = pagetest::List(source.c_str(), &out);
            }
            if (rc != 0) continue;
            win::UniqueLocal listing(out);
            for (const ArchiveEntryW* r = listing.as<ArchiveEntryW>(); !IsTerminator(*r); ++r) {
                SCOPED_TRACE(r->position);
                win::UniqueLocal image;
                int imageRc = Render(source, r->position, image);
                if (imageRc != 0) {
                    EXPECT_EQ(imageRc, 2);
                    EXPECT_EQ(r->filesize, 54u);
                    continue;
                }
                ++rendered;
                ImageView v = View(image);
                // Holds for every page shape, because the height alone is set: the width follows
                // from it and is never less than one pixel.
                EXPECT_EQ(v.height(), 1080);
                EXPECT_EQ(v.size, r->filesize);
            }
        }
        // Done before the settings change, so that no document stays open from one mode to the
        // next.
        CloseKeptDocuments();
    }
    EXPECT_GT(rendered, 40);
}

TEST_F(PageRenderTest, PagesOfEveryShapeFitTheBox) {
    struct Case {
        const char* lines;
        // One pair for each page, in page order, which is also the order of the listing's records.
        int32_t sizes[6][2];  // the pages of pages_shapes.pdf: W x H
    };
    // Portrait, landscape, 1 x 100, 100 x 10, A0, 400 x 250.5 turned by /Rotate 90.
    const Case cases[] = {
        {"height=1080\r\n", {{834, 1080}, {1397, 1080}, {10, 1080}, {10800, 1080}, {763, 1080}, {676, 1080}}},
        {"width=200\r\n", {{200, 258}, {200, 154}, {200, 20000}, {200, 20}, {200, 282}, {200, 319}}},
        {"width=1920\r\nheight=1080\r\ndpi=600\r\n",
         {{834, 1080}, {1397, 1080}, {10, 1080}, {1920, 192}, {763, 1080}, {676, 1080}}},
    };
    // The 100 x 10 page shows which side decides. For 1080 rows it would be 10800 pixels wide, so
    // in the 1920 x 1080 box the width takes over and the height becomes 1920 * 10 / 100 = 192.
    for (const char* fast : {"0", "1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.lines << " fast " << fast);
            WriteUserSettings(settings_, std::string(c.lines) + "fast=" + fast + "\r\n");
            HLOCAL out = nullptr;
            ASSERT_EQ(pagetest::List(testenv::Fixture(L"pages_shapes.pdf").c_str(), &out), 0);
            win::UniqueLocal listing(out);
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(i);
                // Worked out here apart from MeasurePage, and in 64 bits. The 10800 pixel page has
                // a stride of 32400, so its image is 54 + 32400 * 1080 = 34992054 bytes.
                const uint64_t stride = (3 * static_cast<uint64_t>(c.sizes[i][0]) + 3) & ~3ull;
                EXPECT_EQ(listing.as<ArchiveEntryW>()[i].filesize, 54 + stride * c.sizes[i][1]);
                win::UniqueLocal image;
                ASSERT_EQ(Render(testenv::Fixture(L"pages_shapes.pdf"), i, image), 0);
                ImageView v = View(image);
                EXPECT_EQ(v.width(), c.sizes[i][0]);
                EXPECT_EQ(v.height(), c.sizes[i][1]);
                // Ties the rendered length to the listed size, which was checked against the table
                // above.
                EXPECT_EQ(v.size, listing.as<ArchiveEntryW>()[i].filesize);
            }
        }
        CloseKeptDocuments();
    }
}

TEST_F(PageRenderTest, DpiChangedAfterListingIsFollowedAndBfSizeTellsTheLength) {
    HLOCAL out = nullptr;
    ASSERT_EQ(pagetest::List(testenv::Fixture(L"blank_letter.pdf").c_str(), &out), 0);
    win::UniqueLocal listing(out);
    EXPECT_EQ(listing.as<ArchiveEntryW>()[0].filesize, 1454166u);

    // The change comes between the two requests, so the render has to read the settings again and
    // not rely on what the listing saw.
    SetDpi("150");
    win::UniqueLocal image;
    ASSERT_EQ(Render(testenv::Fixture(L"blank_letter.pdf"), 0, image), 0);
    ImageView v = View(image);
    // At 150 dpi the page is 306 x 396 with a stride of 920, so the image is 54 + 920 * 396 bytes.
    // That is no longer the listed size, and a caller learns the true length from the header.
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
    // The first two indexes are one past the last page. 0x80000000 is the first value a signed
    // 32-bit page number cannot hold.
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
        // Written for every case, so the dpi of one failure cannot cause the next.
        SetDpi(c.dpi);
        // A recognisable value that is not a real handle: the check below finds it unchanged, so a
        // failed render writes nothing to its out parameter. It must never be freed, hence the
        // plain HLOCAL here.
        HLOCAL image = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5A5A5A5A));
        int rc;
        int prompts;
        {
            // The count is read while the driver still exists, and the driver is gone before the
            // results are checked.
            PromptDriver driver({});
            rc = pagetest::Render(c.source.c_str(), c.index, &image);
            prompts = driver.prompts();
        }
        // Every failure here is reported as 2, the missing file and the empty path included, where
        // the listing gives 6 for those two.
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(image, reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5A5A5A5A)));
        // Only the protected documents may ask. A bad page number or dpi must fail without
        // bothering the user.
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_TRUE(WorkFolderFiles().empty());
    }
}

TEST_F(PageRenderTest, PasswordTypedIntoThePromptOpensTheDocument) {
    // The driver must outlive the request. The fixture's Render is not used, as its own driver has
    // no answers and would cancel the prompt.
    PromptDriver driver({{Answer::Enter, "secret"}});
    HLOCAL out = nullptr;
    ASSERT_EQ(pagetest::Render(testenv::Fixture(L"protected_aes256.pdf").c_str(), 2, &out), 0);
    win::UniqueLocal image(out);
    EXPECT_EQ(driver.prompts(), 1);
    // Index 2 is the third page, so the password opened the whole document and not just its first
    // page.
    EXPECT_EQ(LocalSize(image.get()), 1454166u);
}

// The working folder stays, empty, for the next request while the module is
// loaded, and goes at its unload (EndWorkingFiles) unless other files are in it.
TEST_F(PageRenderTest, WorkingFolderStaysEmptyAndGoesAtUnloadUnlessOtherFilesAreInIt) {
    win::UniqueLocal image;
    ASSERT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 0, image), 0);
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{});
    // A page the document does not have: no copy stays either.
    EXPECT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 5, image), 2);
    // Checked after a success and again after a failure, as the copy has to be removed on both
    // paths.
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{});
    EXPECT_TRUE(testenv::FileExists(WorkFolder()));
    // Stands in for the module's unload. The folder is empty by now, which is what allows it to be
    // removed.
    EndWorkingFiles();
    EXPECT_FALSE(testenv::FileExists(WorkFolder()));

    // Made again by hand, so the next render also shows that a folder already there, with a
    // foreign file in it, is no obstacle.
    ASSERT_TRUE(CreateDirectoryW(WorkFolder().c_str(), nullptr));
    ASSERT_TRUE(testenv::WriteFileBytes(WorkFolder() + L"\\other.txt", "x", 1));
    ASSERT_EQ(Render(testenv::Fixture(L"one_page.pdf"), 0, image), 0);
    EndWorkingFiles();
    // Exactly one name must be left: the working copy is removed, and the foreign file keeps the
    // folder in place.
    EXPECT_EQ(WorkFolderFiles(), std::vector<std::wstring>{L"other.txt"});
}

}  // namespace
