// Through the built module, as a host sees it: annots=1 images are the
// engine's own drawing of the page with its annotations and form fields, and
// each kind of mark shows where it is; height=1080 images are 1080 pixels
// high and as long as the listing says. Both in the ordinary mode and in fast
// mode, where a listing kept from another scale must not stand in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "engine/pdfium.h"
#include "support/annotation_marks.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

using testenv::Fixture;

constexpr unsigned kToMemory = 0x100;

void UseSettings(const std::string& userLines) {
    const std::string text = "[UserSetting]\r\n" + userLines + "[SystemSetting]\r\npw=secret\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
}

std::string Take(HLOCAL block) {
    std::string bytes(static_cast<const char*>(block), LocalSize(block));
    LocalFree(block);
    return bytes;
}

int32_t Field(const std::string& image, size_t offset) {
    int32_t v = 0;
    if (image.size() >= offset + 4) memcpy(&v, image.data() + offset, 4);
    return v;
}
int32_t WidthOf(const std::string& image) { return Field(image, 18); }
int32_t HeightOf(const std::string& image) { return -Field(image, 22); }  // top row first

// The documents of the fixture folder and, with corpus, of the damaged corpus
// beside it.
std::vector<std::wstring> Documents(bool corpus) {
    std::vector<std::wstring> out;
    for (const std::wstring& name : testenv::FilesIn(Fixture(L"").substr(0, Fixture(L"").size() - 1)))
        out.push_back(Fixture(name.c_str()));
    if (corpus)
        for (const std::wstring& name : testenv::FilesIn(Fixture(L"malformed")))
            out.push_back(Fixture(L"malformed\\") + name);
    return out;
}

// The engine itself, from this program: the document opened as the module
// opens it (no password, else the one the settings remember), a form-fill
// environment for it asking nothing of this program, each page known to the
// environment while it is loaded, drawn with its annotations over white and
// the form fields over that.
class EngineDrawing {
public:
    explicit EngineDrawing(const std::wstring& path) {
        const std::string narrow = testenv::Narrow(path, CP_UTF8);  // the engine takes UTF-8
        document_.reset(FPDF_LoadDocument(narrow.c_str(), nullptr));
        if (!document_ && FPDF_GetLastError() == FPDF_ERR_PASSWORD)
            document_.reset(FPDF_LoadDocument(narrow.c_str(), "secret"));
        if (!document_) return;
        pageCount_ = FPDF_GetPageCount(document_.get());
        form_.reset(FPDFDOC_InitFormFillEnvironment(document_.get(), &info_));
    }
    // Opened, with pages: the module lists it too, without a prompt.
    bool listable() const { return document_ && pageCount_ > 0; }
    int pageCount() const { return pageCount_; }
    // The pixel rows of page index drawn at width x height.
    std::string Draw(int index, int width, int height) {
        ScopedPage page(FPDF_LoadPage(document_.get(), index));
        if (!page) return std::string();
        FormPage known(page.get(), form_.get());
        ScopedBitmap bitmap(FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGR, nullptr, 0));
        if (!bitmap) return std::string();
        FPDFBitmap_FillRect(bitmap.get(), 0, 0, width, height, 0x00FFFFFF);
        FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, width, height, 0, FPDF_ANNOT);
        FPDF_FFLDraw(form_.get(), bitmap.get(), page.get(), 0, 0, width, height, 0, FPDF_ANNOT);
        const auto* rows = static_cast<const char*>(FPDFBitmap_GetBuffer(bitmap.get()));
        const size_t stride = (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);  // as it was made
        return std::string(rows, stride * height);
    }

private:
    FPDF_FORMFILLINFO info_ = {1, {}, nullptr, 0, {}, {}};
    ScopedDocument document_;
    int pageCount_ = 0;
    ScopedFormFill form_;  // ends before the document closes
};

class ViewerDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\n")) << GetLastError();
        FPDF_InitLibrary();  // this program's engine; nothing when it is the module's, started already
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        UseSettings("fast=0\r\n");
        HLOCAL listing = nullptr;  // a request in the ordinary mode closes what fast mode kept
        if (api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }

    // The listing's records up to the terminator; empty when it fails.
    static std::vector<HostEntryW> List(const std::wstring& path) {
        std::vector<HostEntryW> records;
        HLOCAL block = nullptr;
        if (api.GetArchiveInfoW(path.c_str(), 0, 0, &block) != 0) return records;
        const std::string bytes = Take(block);
        for (size_t at = 0; at + sizeof(HostEntryW) <= bytes.size() && bytes[at] != 0; at += sizeof(HostEntryW)) {
            HostEntryW r;
            memcpy(&r, bytes.data() + at, sizeof r);
            records.push_back(r);
        }
        return records;
    }
    static int Image(const std::wstring& path, ULONG_PTR position, std::string* image) {
        HLOCAL block = nullptr;
        int rc = api.GetFileW(path.c_str(), static_cast<LONG_PTR>(position), reinterpret_cast<LPWSTR>(&block), kToMemory,
                              nullptr, 0);
        *image = rc == 0 ? Take(block) : std::string();
        return rc;
    }
    static PluginApi api;
};
PluginApi ViewerDrawing::api;

TEST_F(ViewerDrawing, AnnotatedImagesAreTheEnginesOwnDrawing) {
    int compared = 0, unsteady = 0;
    for (const char* fast : {"0", "1"}) {
        for (const std::wstring& source : Documents(true)) {
            const bool corpus = source.find(L"\\malformed\\") != std::wstring::npos;
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << " fast " << fast);
            std::unique_ptr<EngineDrawing> engine(new EngineDrawing(source));
            if (!engine->listable()) continue;
            UseSettings(std::string("annots=1\r\nfast=") + fast + "\r\ndpi=" + (corpus ? "30" : "100") + "\r\n");
            const std::vector<HostEntryW> records = List(source);
            if (records.empty()) continue;  // not a document the module takes (junk before its header)
            ASSERT_EQ(records.size(), static_cast<size_t>(engine->pageCount()));
            for (size_t i = 0; i < records.size(); ++i) {
                // The first pages and the last: a damaged page tree may claim a great many.
                if (i >= 3 && i + 1 != records.size()) continue;
                SCOPED_TRACE(i);
                std::string image;
                if (Image(source, records[i].position, &image) != 0) continue;  // no image (the listing says 54)
                EXPECT_EQ(image.size(), records[i].filesize);
                const std::string rows = engine->Draw(static_cast<int>(i), WidthOf(image), HeightOf(image));
                if (image.size() == 54 + rows.size() && image.compare(54, std::string::npos, rows) == 0) {
                    ++compared;
                    continue;
                }
                // A damaged page whose text falls back on a substitute font
                // can come out a few shades apart the first time an engine
                // draws it in a process: drawn once more by both, they agree.
                ASSERT_TRUE(corpus) << "the module's image is not the engine's";
                ASSERT_EQ(Image(source, records[i].position, &image), 0);
                const std::string again = EngineDrawing(source).Draw(static_cast<int>(i), WidthOf(image), HeightOf(image));
                EXPECT_TRUE(image.size() == 54 + again.size() && image.compare(54, std::string::npos, again) == 0)
                    << "the module's image is not the engine's";
                ++unsteady;
            }
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_LT(unsteady, 5);
}

TEST_F(ViewerDrawing, EachMarkShowsWhereItIsWithAnnotsOnly) {
    using Mark = testenv::AnnotationMark;
    const auto& marks = testenv::kAnnotationMarks;
    const std::wstring source = Fixture(L"annotations.pdf");
    for (const char* fast : {"0", "1"}) {
        UseSettings(std::string("fast=") + fast + "\r\n");
        const std::vector<HostEntryW> plainListing = List(source);
        for (const Mark& m : marks) {
            SCOPED_TRACE(testing::Message() << m.kind << " fast " << fast);
            std::string plain, annotated;
            UseSettings(std::string("fast=") + fast + "\r\n");
            ASSERT_EQ(Image(source, static_cast<ULONG_PTR>(m.page), &plain), 0);
            UseSettings(std::string("annots=1\r\nfast=") + fast + "\r\n");
            ASSERT_EQ(Image(source, static_cast<ULONG_PTR>(m.page), &annotated), 0);
            ASSERT_EQ(plain.size(), annotated.size());  // annotations change no size
            ASSERT_EQ(WidthOf(plain), 200);
            ASSERT_EQ(HeightOf(plain), 200);
            const size_t stride = 600;
            int inside = 0, outside = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 200; ++x) {
                    const size_t at = 54 + stride * y + 3 * x;
                    const bool differs = plain.compare(at, 3, annotated, at, 3) != 0;
                    const int px = x, py = 199 - y;  // in points from the bottom-left
                    if (px >= m.x0 && px < m.x1 && py >= m.y0 && py < m.y1)
                        inside += differs;
                    else if (px < m.x0 - 2 || px >= m.x1 + 2 || py < m.y0 - 2 || py >= m.y1 + 2)
                        outside += differs;
                }
            }
            EXPECT_GT(inside, 20);
            EXPECT_EQ(outside, 0);
        }
        // The listing stays what it is.
        const std::vector<HostEntryW> annotatedListing = List(source);
        ASSERT_EQ(annotatedListing.size(), plainListing.size());
        EXPECT_EQ(memcmp(annotatedListing.data(), plainListing.data(), plainListing.size() * sizeof(HostEntryW)), 0);
    }
}

TEST_F(ViewerDrawing, FittedToAHeightEveryImageIsThatHighAndAsListed) {
    int rendered = 0;
    for (const char* fast : {"0", "1"}) {
        for (const std::wstring& source : Documents(false)) {
            SCOPED_TRACE(testing::Message() << testenv::Narrow(source) << " fast " << fast);
            if (!EngineDrawing(source).listable()) continue;
            // Fast mode: the document kept with a listing at another scale first.
            UseSettings(std::string("dpi=97\r\nfast=") + fast + "\r\n");
            const std::vector<HostEntryW> before = List(source);
            if (before.empty()) continue;  // not a document the module takes (junk before its header)
            UseSettings(std::string("height=1080\r\ndpi=97\r\nfast=") + fast + "\r\n");
            const std::vector<HostEntryW> records = List(source);
            ASSERT_EQ(records.size(), before.size());
            for (const HostEntryW& r : records) {
                SCOPED_TRACE(r.position);
                std::string image;
                const int rc = Image(source, r.position, &image);
                if (rc != 0) {
                    EXPECT_EQ(rc, 2);
                    EXPECT_EQ(r.filesize, 54u);  // no image promised
                    continue;
                }
                ++rendered;
                EXPECT_EQ(HeightOf(image), 1080);
                EXPECT_EQ(image.size(), r.filesize);
                HostEntryW record = {};
                ASSERT_EQ(api.GetFileInfoW(source.c_str(), 0, r.filename, 0, &record), 0);
                EXPECT_EQ(record.filesize, image.size());
            }
        }
    }
    EXPECT_GT(rendered, 60);
}

// Pages fitted to a size are at least one pixel each way, however thin: the
// 10 x 14400 point strip and the 14400 x 10 banner of pages_thin.pdf. A side
// that the fit makes too long for an image (2 GB) leaves the page without
// one, listed so. By dpi the rule stays as it is: a side under one pixel is
// no image.
TEST_F(ViewerDrawing, ThinPagesFittedAreAtLeastOnePixelEachWay) {
    struct Case {
        const char* lines;
        int32_t strip[2], banner[2];  // W x H; 0 x 0: no image
    } cases[] = {
        {"height=1080\r\n", {1, 1080}, {0, 0}},  // the banner would be 1555200 wide
        {"width=1000\r\n", {0, 0}, {1000, 1}},   // the strip 1440000 high
        {"width=1000\r\nheight=1080\r\n", {1, 1080}, {1000, 1}},
        {"width=1\r\nheight=1\r\n", {1, 1}, {1, 1}},
        {"dpi=300\r\n", {10, 14400}, {14400, 10}},
        {"dpi=20\r\n", {0, 0}, {0, 0}},  // 0.67 pixels across
    };
    const std::wstring source = Fixture(L"pages_thin.pdf");
    for (const char* fast : {"0", "1"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.lines << "fast " << fast);
            UseSettings(std::string(c.lines) + "fast=" + fast + "\r\n");
            const std::vector<HostEntryW> records = List(source);
            ASSERT_EQ(records.size(), 2u);
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(i ? "banner" : "strip");
                const int32_t* size = i ? c.banner : c.strip;
                const uint64_t stride = (3 * static_cast<uint64_t>(size[0]) + 3) & ~3ull;
                const uint64_t listed = size[0] ? 54 + stride * static_cast<uint64_t>(size[1]) : 54;
                EXPECT_EQ(records[i].filesize, listed);
                std::string image;
                const int rc = Image(source, records[i].position, &image);
                if (size[0] == 0) {
                    EXPECT_EQ(rc, 2);
                    continue;
                }
                ASSERT_EQ(rc, 0);
                EXPECT_EQ(WidthOf(image), size[0]);
                EXPECT_EQ(HeightOf(image), size[1]);
                EXPECT_EQ(image.size(), listed);
                HostEntryW record = {};
                ASSERT_EQ(api.GetFileInfoW(source.c_str(), 0, records[i].filename, 0, &record), 0);
                EXPECT_EQ(record.filesize, listed);
            }
        }
    }
}

}  // namespace
