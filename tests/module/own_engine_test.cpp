// The module's engine is a file of its own beside it, under a name nothing
// else in a host asks for. A host (or another plug-in it loads) that asks for
// pdfium.dll by name gets an engine of its own, never the module's instance,
// and may draw with it on one thread while the module lists and draws on
// others: the engine is not safe on two threads, and each instance is used
// under one lock only, its owner's.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/pdfium.h"
#include "host/plugin_api.h"
#include "interface/module_file.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

using testenv::Fixture;

constexpr unsigned kToMemory = 0x100;

std::wstring PathOf(HMODULE module) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, n < MAX_PATH ? n : 0);
}

std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }

// A page's pixel rows as the module's images hold them: 3 bytes a pixel, each
// row padded to 4 bytes, top row first.
size_t Stride(int width) { return (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3); }

// The host's own engine: a pdfium.dll the host puts into a folder of its DLL
// search path and loads by that name, as a host or another of its plug-ins
// that draws with the engine itself does. Its functions are taken by name.
// It is a copy of the engine file, not a link: Wine hands a program that loads
// a file it has loaded already (the same file, by any name) the module it has.
struct HostEngine {
    HMODULE module = nullptr;
    std::wstring placed;  // where the host put its pdfium.dll
    decltype(&FPDF_InitLibrary) InitLibrary = nullptr;
    decltype(&FPDF_LoadDocument) LoadDocument = nullptr;
    decltype(&FPDF_GetPageCount) GetPageCount = nullptr;
    decltype(&FPDF_LoadPage) LoadPage = nullptr;
    decltype(&FPDFBitmap_CreateEx) BitmapCreateEx = nullptr;
    decltype(&FPDFBitmap_FillRect) BitmapFillRect = nullptr;
    decltype(&FPDF_RenderPageBitmap) RenderPageBitmap = nullptr;
    decltype(&FPDFBitmap_Destroy) BitmapDestroy = nullptr;
    decltype(&FPDF_ClosePage) ClosePage = nullptr;
    decltype(&FPDF_CloseDocument) CloseDocument = nullptr;

    bool ready() const { return module && InitLibrary && LoadDocument && GetPageCount && LoadPage && BitmapCreateEx &&
                                BitmapFillRect && RenderPageBitmap && BitmapDestroy && ClosePage && CloseDocument; }

    // Page index of the document at path drawn over white at width x height,
    // as the module draws it; empty when the engine could not.
    std::string Draw(const std::wstring& path, int index, int width, int height) const {
        std::string rows;
        FPDF_DOCUMENT document = LoadDocument(testenv::Narrow(path, CP_UTF8).c_str(), nullptr);
        if (!document) return rows;
        if (FPDF_PAGE page = LoadPage(document, index)) {
            rows.assign(Stride(width) * height, '\0');
            FPDF_BITMAP bitmap = BitmapCreateEx(width, height, FPDFBitmap_BGR, &rows[0], static_cast<int>(Stride(width)));
            if (bitmap) {
                BitmapFillRect(bitmap, 0, 0, width, height, 0x00FFFFFF);
                RenderPageBitmap(bitmap, page, 0, 0, width, height, 0, 0);
                BitmapDestroy(bitmap);
            } else {
                rows.clear();
            }
            ClosePage(page);
        }
        CloseDocument(document);
        return rows;
    }

private:
    template <class F> void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }

public:
    // Loaded once for the program and kept to its end, as a host keeps its
    // engine: the folder stays with the program's temporary folder.
    static const HostEngine& Get() {
        static const HostEngine engine = [] {
            HostEngine e;
            const std::wstring folder = testenv::PrivateTemp() + L"\\host-engine";
            e.placed = folder + L"\\pdfium.dll";
            if (!CreateDirectoryW(folder.c_str(), nullptr) ||
                !CopyFileW((testenv::BinDir() + kEngineFileName).c_str(), e.placed.c_str(), FALSE) ||
                !SetDllDirectoryW(folder.c_str())) {
                ADD_FAILURE() << "cannot put the host's pdfium.dll into " << testenv::Narrow(folder) << " (error "
                              << GetLastError() << ")";
                return e;
            }
            e.module = LoadLibraryW(L"pdfium.dll");
            if (!e.module) {
                ADD_FAILURE() << "the host cannot load pdfium.dll (error " << GetLastError() << ")";
                return e;
            }
            e.Bind(e.InitLibrary, "FPDF_InitLibrary");
            e.Bind(e.LoadDocument, "FPDF_LoadDocument");
            e.Bind(e.GetPageCount, "FPDF_GetPageCount");
            e.Bind(e.LoadPage, "FPDF_LoadPage");
            e.Bind(e.BitmapCreateEx, "FPDFBitmap_CreateEx");
            e.Bind(e.BitmapFillRect, "FPDFBitmap_FillRect");
            e.Bind(e.RenderPageBitmap, "FPDF_RenderPageBitmap");
            e.Bind(e.BitmapDestroy, "FPDFBitmap_Destroy");
            e.Bind(e.ClosePage, "FPDF_ClosePage");
            e.Bind(e.CloseDocument, "FPDF_CloseDocument");
            if (e.ready()) e.InitLibrary();
            return e;
        }();
        return engine;
    }
};

// A page image the module hands back: the BMP header, then the rows.
struct Image {
    int rc = -1;
    std::string bytes;
    int32_t Field(size_t offset) const {
        int32_t v = 0;
        if (bytes.size() >= offset + 4) memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
    int width() const { return Field(18); }
    int height() const { return -Field(22); }  // top row first
    bool Holds(const std::string& rows) const {
        return !rows.empty() && bytes.size() == 54 + rows.size() && bytes.compare(54, std::string::npos, rows) == 0;
    }
};

class OwnEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Each request opens and closes the document (the ordinary mode), so
        // the module's engine loads, draws and lets go all the time.
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=50\r\n")) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }

    // A listing of the document, then its page drawn into memory, as a viewer
    // asks when it shows a page.
    static Image ListAndDraw(const std::wstring& path, int page) {
        Image image;
        HLOCAL listing = nullptr;
        image.rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
        if (image.rc != 0) return image;
        LocalFree(listing);
        HLOCAL block = nullptr;
        image.rc = api.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&block), kToMemory, nullptr, 0);
        if (image.rc != 0) return image;
        image.bytes.assign(static_cast<const char*>(block), LocalSize(block));
        LocalFree(block);
        return image;
    }

    static PluginApi api;
};
PluginApi OwnEngine::api;

TEST_F(OwnEngine, AHostAskingForPdfiumByNameGetsAnEngineOfItsOwn) {
    const std::wstring document = Fixture(L"three_pages.pdf");
    const Image first = ListAndDraw(document, 1);
    ASSERT_EQ(first.rc, 0);

    // The module has worked; its engine does not answer to the common name.
    EXPECT_EQ(GetModuleHandleW(L"pdfium.dll"), nullptr) << "the module's engine is the host's pdfium.dll";
    const HMODULE own = GetModuleHandleW(kEngineFileName);
    ASSERT_NE(own, nullptr) << "no " << MORVANE_ENGINE_FILE_NAME << " in the host";
    EXPECT_EQ(lstrcmpiW(FolderOf(PathOf(own)).c_str(), FolderOf(testenv::PrivateModuleCopy()).c_str()), 0)
        << "the module's engine is not the one beside it: " << testenv::Narrow(PathOf(own));

    // The host's own pdfium.dll, loaded by name, is another instance: the one
    // the host put where it looks.
    const HostEngine& host = HostEngine::Get();
    ASSERT_TRUE(host.ready());
    EXPECT_NE(host.module, own) << "the host was handed the module's engine";
    EXPECT_EQ(lstrcmpiW(PathOf(host.module).c_str(), host.placed.c_str()), 0) << testenv::Narrow(PathOf(host.module));
    EXPECT_EQ(GetModuleHandleW(kEngineFileName), own);

    // Both draw the page alike, and the module goes on as before.
    EXPECT_TRUE(first.Holds(host.Draw(document, 1, first.width(), first.height()))) << "the host's engine draws otherwise";
    const Image again = ListAndDraw(document, 1);
    ASSERT_EQ(again.rc, 0);
    EXPECT_EQ(again.bytes, first.bytes);
}

// The host draws the pages of a document with its pdfium.dll, each time
// opening the document, drawing the page and closing it, over and over on a
// thread of its own, while two other host threads have the module list and
// draw pages of three documents (in the ordinary mode: each request opens
// and closes its document too). Sharing one
// engine instance, the two sides' engine calls would run at once and, sooner
// or later, crash the process inside the engine or spoil an image.
TEST_F(OwnEngine, AHostDrawingWithItsOwnEngineWhileTheModuleWorksOnOtherThreads) {
    const HostEngine& host = HostEngine::Get();
    ASSERT_TRUE(host.ready());

    struct Page {
        std::wstring document;
        int index;
        Image alone;       // the module's image with nothing else at work
        std::string rows;  // the host's drawing of it, at the same size
    };
    std::vector<Page> pages;
    for (const wchar_t* name : {L"three_pages.pdf", L"sizes.pdf", L"annotations.pdf"}) {
        for (int i = 0; i < 3; ++i) {
            Page p{Fixture(name), i, ListAndDraw(Fixture(name), i), std::string()};
            ASSERT_EQ(p.alone.rc, 0) << testenv::Narrow(p.document) << " page " << i;
            p.rows = host.Draw(p.document, i, p.alone.width(), p.alone.height());
            ASSERT_TRUE(p.alone.Holds(p.rows)) << testenv::Narrow(p.document) << " page " << i;
            pages.push_back(p);
        }
    }
    // The host's thread draws the first document; the module's threads the
    // other two, and the first now and then.
    constexpr int kModuleThreads = 2;
    constexpr int kRequestsPerThread = 120;
    std::atomic<bool> modulesDone{false};
    std::atomic<int> hostWrong{0}, moduleWrong{0}, hostRounds{0};

    std::thread hostThread([&] {
        while (!modulesDone.load() || hostRounds.load() < 20) {
            for (int i = 0; i < 3; ++i) {
                const Page& p = pages[i];
                if (host.Draw(p.document, p.index, p.alone.width(), p.alone.height()) != p.rows) ++hostWrong;
            }
            ++hostRounds;
        }
    });
    std::vector<std::thread> moduleThreads;
    for (int t = 0; t < kModuleThreads; ++t) {
        moduleThreads.emplace_back([&, t] {
            for (int i = 0; i < kRequestsPerThread; ++i) {
                const Page& p = pages[i % 7 == 0 ? (i / 7) % 3 : 3 + (t * 5 + i) % 6];
                const Image got = ListAndDraw(p.document, p.index);
                if (got.rc != 0 || got.bytes != p.alone.bytes) ++moduleWrong;
            }
        });
    }
    for (std::thread& t : moduleThreads) t.join();
    modulesDone = true;
    hostThread.join();

    EXPECT_EQ(hostWrong.load(), 0) << "of " << 3 * hostRounds.load() << " pages the host drew";
    EXPECT_EQ(moduleWrong.load(), 0) << "of " << kModuleThreads * kRequestsPerThread << " pages the module drew";
    EXPECT_GE(hostRounds.load(), 20);
    EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
}

}  // namespace
