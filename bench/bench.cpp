// morvane-bench [--plugin PATH] [--rounds N] FILE...
//
// For each PDF, in this one process: the plug-in's listing (GetArchiveInfoW)
// against the engine's own page walk (open, count, load and measure every
// page), the plug-in's extraction of every page into memory (GetFileW) against
// the engine rendering the same page at the same pixel size and copying it
// into a BMP image, the cost of one copy of the file, and the memory each
// extraction takes beyond what the process held before it, against the image
// length. Times are the best of N rounds.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "src/pdf/pdfium.h"

namespace {

// The frequency is fixed while the system runs, so it is read once, on the first call. At
// 10,000,000 counts a second, two readings 25,000 counts apart differ by 0.0025 s.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The first call asks for the length, which includes the closing zero: "a.pdf" gives 6 and a
// string of 5 characters. An empty text gives 1 and needs no second call. The result is in the
// ANSI code page, as the A functions used below expect.
std::string Narrow(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, s.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The dpi the plug-in will use: its settings file, beside it.
unsigned ReadDpi(const std::wstring& plugin) {
    // The extension is swapped for .ini, so morvane.sph leads to morvane.ini in the same folder. A
    // missing file or key gives 300.
    std::string ini = Narrow(plugin);
    size_t dot = ini.find_last_of('.');
    ini = (dot == std::string::npos ? ini : ini.substr(0, dot)) + ".ini";
    return GetPrivateProfileIntA("UserSetting", "dpi", 300, ini.c_str());
}

// Memory in use (working set and private bytes), sampled by a thread of its own
// while a measured call runs; the highest values above the level before it.
class MemoryWatch {
public:
    // Start and Stop bracket one measured call, and WorkingSetRise is read after Stop. The thread
    // lives as long as the object, so no thread start falls inside a measurement.
    MemoryWatch() : thread_([this] { Loop(); }) {}
    // The join must come before the members go away, because Loop reads them until it sees stop_.
    ~MemoryWatch() {
        stop_ = true;
        thread_.join();
    }
    // The peaks are brought back to the new base before active_ is set; otherwise a high value
    // from the previous call would carry over into this one.
    void Start() {
        size_t ws, priv;
        Sample(ws, priv);
        baseWs_ = ws;
        basePrivate_ = priv;
        peakWs_ = ws;
        peakPrivate_ = priv;
        active_ = true;
    }
    void Stop() {
        // active_ is cleared first, then busy_ is waited for, so a sample already being noted is
        // finished before the closing one is taken. The other order would let the thread begin a
        // new sample after the wait.
        active_ = false;
        while (busy_) Sleep(0);
        // The closing sample gives a call too short for the thread to catch at least one reading,
        // taken while its image is still held.
        size_t ws, priv;
        Sample(ws, priv);
        Note(ws, priv);
    }
    // The values are unsigned, so a peak at or below the base must give 0 rather than wrap round.
    // A base of 40 MB and a peak of 100 MB give 60 MB.
    size_t WorkingSetRise() const { return peakWs_ > baseWs_ ? peakWs_ - baseWs_ : 0; }

private:
    static void Sample(size_t& ws, size_t& priv) {
        // The private bytes exist only in the extended record; the size passed with it tells the
        // system which of the two layouts to fill.
        PROCESS_MEMORY_COUNTERS_EX c = {};
        c.cb = sizeof c;
        GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof c);
        ws = c.WorkingSetSize;
        priv = c.PrivateUsage;
    }
    void Note(size_t ws, size_t priv) {
        if (ws > peakWs_) peakWs_ = ws;
        if (priv > peakPrivate_) peakPrivate_ = priv;
    }
    // While a call is measured the loop samples without pausing, to catch short peaks; between
    // calls it sleeps 1 ms a turn and leaves the processor to others.
    void Loop() {
        while (!stop_) {
            if (active_) {
                busy_ = true;
                size_t ws, priv;
                Sample(ws, priv);
                // active_ is tested again because Stop may have come between the first test and
                // busy_ being set; a sample overtaken in that way is dropped.
                if (active_) Note(ws, priv);
                busy_ = false;
            } else {
                Sleep(1);
            }
        }
    }
    std::atomic<bool> stop_{false}, active_{false}, busy_{false};
    std::atomic<size_t> baseWs_{0}, basePrivate_{0}, peakWs_{0}, peakPrivate_{0};
    // Declared last on purpose: members are built in order of declaration, and the thread starts
    // at once in Loop, which needs the flags and levels above to be ready.
    std::thread thread_;
};

struct Geometry {
    int width = 0, height = 0;
    uint32_t stride = 0, length = 0;
};

// The plug-in's pixel-size rule: points x dpi / 300, truncated; rows of
// 3 x width bytes brought up to a multiple of 4; 54 header bytes.
Geometry GeometryOf(double widthPt, double heightPt, unsigned dpi) {
    // A page of 595 x 842 points at dpi 300 gives 595 x 842 pixels. Its rows hold 1785 bytes,
    // brought up to 1788, and the image is 54 + 1788 x 842 = 1,505,550 bytes.
    Geometry g;
    const double d = static_cast<double>(dpi);
    g.width = static_cast<int>(widthPt * d / 300.0);
    g.height = static_cast<int>(heightPt * d / 300.0);
    g.stride = (3u * static_cast<uint32_t>(g.width) + 3u) & ~3u;
    g.length = 54u + g.stride * static_cast<uint32_t>(g.height);
    return g;
}

// The engine's own work for one page image: open, load the page, render it
// into a white BGR bitmap and copy it into a BMP image in local memory.
HLOCAL DirectRender(const std::string& path, int index, unsigned dpi) {
    // Each handle is closed in the scope that obtained it, so a failure at any step still closes
    // what was opened before. The caller owns the returned block and frees it with LocalFree; null
    // stands for any failure.
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
    if (!doc) return nullptr;
    HLOCAL image = nullptr;
    if (FPDF_PAGE page = FPDF_LoadPage(doc, index)) {
        Geometry g = GeometryOf(FPDF_GetPageWidth(page), FPDF_GetPageHeight(page), dpi);
        if (FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(g.width, g.height, FPDFBitmap_BGR, nullptr, 0)) {
            // The page is drawn over what the bitmap already holds, so without the fill, areas the
            // page leaves unpainted would not come out white.
            FPDFBitmap_FillRect(bitmap, 0, 0, g.width, g.height, 0x00FFFFFF);
            FPDF_RenderPageBitmap(bitmap, page, 0, 0, g.width, g.height, 0, 0);
            const void* pixels = FPDFBitmap_GetBuffer(bitmap);
            image = pixels ? LocalAlloc(LMEM_FIXED, g.length) : nullptr;
            if (image) {
                unsigned char* b = static_cast<unsigned char*>(image);
                // LMEM_FIXED memory is not cleared. Zeroing the header first means that only the
                // fields with other values need writing: file size, pixel offset, info header
                // size, width, height, planes, bits per pixel and pixel bytes.
                memset(b, 0, 54);
                b[0] = 'B';
                b[1] = 'M';
                uint32_t v = g.length;
                // The fields are copied with memcpy because their offsets, such as 2 and 10, are
                // not aligned for a 4-byte store.
                memcpy(b + 2, &v, 4);
                v = 54;
                memcpy(b + 10, &v, 4);
                v = 40;
                memcpy(b + 14, &v, 4);
                int32_t s = g.width;
                memcpy(b + 18, &s, 4);
                // A negative height marks the rows as running from the top down, which is the
                // order in the engine's buffer, so the pixels need no turning over.
                s = -g.height;
                memcpy(b + 22, &s, 4);
                b[26] = 1;
                b[28] = 24;
                v = g.length - 54;
                memcpy(b + 34, &v, 4);
                // One copy is enough because the engine pads its BGR rows to 4 bytes, the same
                // stride GeometryOf works out.
                memcpy(b + 54, pixels, g.length - 54);
            }
            FPDFBitmap_Destroy(bitmap);
        }
        FPDF_ClosePage(page);
    }
    FPDF_CloseDocument(doc);
    return image;
}

// The engine's own page walk: what a listing needs.
int DirectWalk(const std::string& path) {
    // Gives -1 when the document does not open. A page that fails to load is left out of the sum
    // but still counts in the result.
    FPDF_DOCUMENT doc = FPDF_LoadDocument(path.c_str(), nullptr);
    if (!doc) return -1;
    int count = FPDF_GetPageCount(doc);
    // Volatile, so that the additions have to be carried out although nobody reads the sum.
    volatile double sum = 0;
    for (int i = 0; i < count; ++i) {
        if (FPDF_PAGE page = FPDF_LoadPage(doc, i)) {
            sum = sum + FPDF_GetPageWidth(page) + FPDF_GetPageHeight(page);
            FPDF_ClosePage(page);
        }
    }
    FPDF_CloseDocument(doc);
    return count;
}

bool PathFileExistsProbe(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The clock stops before the copy is deleted, so only the copying is timed. Overwriting is
// allowed, so a file left under this name does not stop the run.
double FileCopy(const std::wstring& path) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring target = std::wstring(temp) + L"morvane-bench-copy.pdf";
    double t0 = Now();
    BOOL ok = CopyFileW(path.c_str(), target.c_str(), FALSE);
    double t = Now() - t0;
    DeleteFileW(target.c_str());
    return ok ? t : -1;
}

// The platform work the plug-in does around each document operation, timed on
// its own: the working folder made and removed, the file copied in and
// deleted, and the settings file read. It shows where the time beyond the
// engine's goes.
struct Overhead {
    double folder = 1e30, copy = 1e30, remove = 1e30, settings = 1e30;
};

// Each cycle goes through the steps in the same order and keeps the lowest time of each step by
// itself, so the four figures may come from different cycles. The cycles are short, hence three
// for each round asked for.
Overhead MeasureOverhead(const std::wstring& path, const std::wstring& plugin, int rounds) {
    Overhead o;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "morvane-bench";
    const std::string copy = folder + "\\temp00.pdf";
    std::string ini = Narrow(plugin);
    ini = ini.substr(0, ini.find_last_of('.')) + ".ini";
    wchar_t wideCopy[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, copy.c_str(), -1, wideCopy, MAX_PATH);
    for (int r = 0; r < rounds * 3; ++r) {
        double t0 = Now();
        CreateDirectoryA(folder.c_str(), nullptr);
        // The answer is not used; the call is there for the time an existence check takes, and it
        // counts towards the folder figure.
        PathFileExistsProbe(copy.c_str());
        double t1 = Now();
        CopyFileW(path.c_str(), wideCopy, FALSE);
        double t2 = Now();
        // The file has to go first, since RemoveDirectoryA removes only an empty folder. With both
        // gone, the next cycle makes the folder anew.
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(folder.c_str());
        double t3 = Now();
        volatile UINT dpi = GetPrivateProfileIntA("UserSetting", "dpi", 300, ini.c_str());
        (void)dpi;
        double t4 = Now();
        o.folder = std::min(o.folder, t1 - t0);
        o.copy = std::min(o.copy, t2 - t1);
        o.remove = std::min(o.remove, t3 - t2);
        o.settings = std::min(o.settings, t4 - t3);
    }
    return o;
}

struct PageFigures {
    double module = 1e30, direct = 1e30;
    uint32_t length = 0;
};

// Measures one file in stages: listing, extraction page by page, rendering with the document
// opened once, then the platform overhead. Returns 1 at the first stage that fails, before any
// figures are printed for the file, and 0 otherwise.
int Bench(const PluginApi& api, const std::wstring& plugin, const std::wstring& file, unsigned dpi, int rounds,
          MemoryWatch& watch) {
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(file.c_str(), MAX_PATH, full, nullptr)) return 1;
    const std::wstring path = full;
    const std::string narrow = Narrow(path);
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", narrow.c_str());
        return 1;
    }
    // The size comes in two 32-bit halves, so the high one counts 4294967296 bytes a unit: high 1
    // and low 0 give 4096 MB.
    const double megabytes = (static_cast<double>(attributes.nFileSizeHigh) * 4294967296.0 + attributes.nFileSizeLow) / 1048576.0;

    // Listing.
    double listModule = 1e30, listDirect = 1e30, copy = 1e30;
    int count = 0;
    for (int r = 0; r < rounds; ++r) {
        copy = std::min(copy, FileCopy(path));
        double t0 = Now();
        count = DirectWalk(narrow);
        listDirect = std::min(listDirect, Now() - t0);
        HLOCAL listing = nullptr;
        t0 = Now();
        int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
        listModule = std::min(listModule, Now() - t0);
        // Past this check count is at least 1, which the later code relies on when it reads
        // pages[worst] and divides by count.
        if (rc != 0 || count <= 0) {
            fprintf(stderr, "morvane-bench: %s: listing failed (%d, %d pages)\n", narrow.c_str(), rc, count);
            return 1;
        }
        LocalFree(listing);
    }

    // Extraction of every page; the listing stays cached from the last call.
    std::vector<PageFigures> pages(static_cast<size_t>(count));
    size_t worst = 0;
    size_t moduleWs = 0, directWs = 0;
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < count; ++i) {
            PageFigures& p = pages[static_cast<size_t>(i)];
            // The engine goes first and its image is freed before the plug-in's turn, so neither
            // measurement has the other's image in its base level.
            watch.Start();
            double t0 = Now();
            HLOCAL image = DirectRender(narrow, i, dpi);
            double t = Now() - t0;
            watch.Stop();
            if (!image) {
                fprintf(stderr, "morvane-bench: %s: page %d: the engine gave no image\n", narrow.c_str(), i);
                return 1;
            }
            uint32_t length = static_cast<uint32_t>(LocalSize(image));
            LocalFree(image);
            p.direct = std::min(p.direct, t);
            p.length = length;
            // Sizes are the same in every round, so the first one settles the largest page. With
            // lengths 10, 30, 30 worst moves 0, 1, 2: among equals the last wins, and the first
            // page always passes against itself.
            if (r == 0 && length >= pages[worst].length) {
                worst = static_cast<size_t>(i);
                directWs = watch.WorkingSetRise();
            }

            image = nullptr;
            watch.Start();
            t0 = Now();
            // The address of the handle travels in the argument typed as a string, and the call
            // leaves the image block there. It was set to null before, so a return of 0 without an
            // image is caught as well.
            int rc = api.GetFileW(path.c_str(), i, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            t = Now() - t0;
            watch.Stop();
            if (rc != 0 || !image) {
                fprintf(stderr, "morvane-bench: %s: page %d: GetFileW gave %d\n", narrow.c_str(), i, rc);
                return 1;
            }
            LocalFree(image);
            p.module = std::min(p.module, t);
            // worst was brought up to date a few lines above for this same page, so whenever the
            // engine's figure is replaced the plug-in's is too, and the two describe one page in
            // the end.
            if (r == 0 && static_cast<size_t>(i) == worst) {
                moduleWs = watch.WorkingSetRise();
            }
        }
    }
    // The engine's render alone, the document opened once for all pages: what
    // opening the document for every page costs.
    double renderOnly = 1e30;
    for (int r = 0; r < rounds; ++r) {
        // Opening and closing are inside the timed span, but each happens once a round. No BMP
        // image is made here, unlike in DirectRender.
        double t0 = Now();
        FPDF_DOCUMENT doc = FPDF_LoadDocument(narrow.c_str(), nullptr);
        for (int i = 0; doc && i < count; ++i) {
            FPDF_PAGE page = FPDF_LoadPage(doc, i);
            if (!page) continue;
            Geometry g = GeometryOf(FPDF_GetPageWidth(page), FPDF_GetPageHeight(page), dpi);
            if (FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(g.width, g.height, FPDFBitmap_BGR, nullptr, 0)) {
                FPDFBitmap_FillRect(bitmap, 0, 0, g.width, g.height, 0x00FFFFFF);
                FPDF_RenderPageBitmap(bitmap, page, 0, 0, g.width, g.height, 0, 0);
                FPDFBitmap_Destroy(bitmap);
            }
            FPDF_ClosePage(page);
        }
        if (doc) FPDF_CloseDocument(doc);
        renderOnly = std::min(renderOnly, Now() - t0);
    }
    // The sums add each page's own best, which may come from different rounds: pages at 10 and 9
    // ms, then 12 and 7 ms, add up to 17 ms although both rounds took 19.
    double sumModule = 0, sumDirect = 0;
    for (const PageFigures& p : pages) {
        sumModule += p.module;
        sumDirect += p.direct;
    }
    // Held as a double so that the memory ratios below are not cut to whole numbers.
    const double image = pages[worst].length;
    const char* name = strrchr(narrow.c_str(), '\\');
    // Points into narrow and makes no copy, so narrow has to outlive every use of it.
    name = name ? name + 1 : narrow.c_str();
    printf("%s: %d pages, %.1f MB, dpi %u, best of %d\n", name, count, megabytes, dpi, rounds);
    if (count <= 10) {
        printf("  %-6s %12s %12s %7s\n", "page", "GetFileW ms", "engine ms", "ratio");
        for (int i = 0; i < count; ++i) {
            const PageFigures& p = pages[static_cast<size_t>(i)];
            printf("  %-6d %12.2f %12.2f %7.3f\n", i + 1, p.module * 1e3, p.direct * 1e3, p.module / p.direct);
        }
    }
    printf("  extraction  GetFileW %9.1f ms  engine %9.1f ms  ratio %.3f  (%.2f ms a page more; one file copy %.2f ms)\n",
           sumModule * 1e3, sumDirect * 1e3, sumModule / sumDirect, (sumModule - sumDirect) / count * 1e3, copy * 1e3);
    printf("  engine      rendering alone, the document opened once: %.1f ms (%.2f ms a page)\n", renderOnly * 1e3,
           renderOnly / count * 1e3);
    printf("  listing     GetArchiveInfoW %9.2f ms  engine walk %9.2f ms  ratio %.3f  (%.2f ms more; one file copy %.2f ms)\n",
           listModule * 1e3, listDirect * 1e3, listModule / listDirect, (listModule - listDirect) * 1e3, copy * 1e3);
    printf("  memory      largest image %.0f bytes (page %d): working set rises by %.2f x image in GetFileW, %.2f x in"
           " the engine's render; difference %.2f x image\n",
           image, static_cast<int>(worst) + 1, moduleWs / image, directWs / image,
           (static_cast<double>(moduleWs) - static_cast<double>(directWs)) / image);
    const Overhead o = MeasureOverhead(path, plugin, rounds);
    printf("  per call    working folder made %.2f ms, file copied %.2f ms, copy deleted and folder removed %.2f ms,"
           " settings read %.2f ms\n",
           o.folder * 1e3, o.copy * 1e3, o.remove * 1e3, o.settings * 1e3);
    // The same figures on one line of key=value pairs, easy to pick out by a script. copy_ms is
    // the copy time from MeasureOverhead, while the lines above print the one from FileCopy.
    printf("RESULT %s pages=%d mb=%.2f extract_ms=%.2f engine_ms=%.2f extract_ratio=%.4f list_ms=%.2f walk_ms=%.2f "
           "list_ratio=%.4f mem_module=%.3f mem_engine=%.3f copy_ms=%.3f render_once_ms=%.2f\n",
           name, count, megabytes, sumModule * 1e3, sumDirect * 1e3, sumModule / sumDirect, listModule * 1e3,
           listDirect * 1e3, listModule / listDirect, moduleWs / image, directWs / image, o.copy * 1e3,
           renderOnly * 1e3);
    fflush(stdout);
    return 0;
}

}  // namespace

// Gives 2 for a call without files, 1 when the plug-in does not load or a file fails, and 0
// otherwise.
int wmain(int argc, wchar_t** argv) {
    std::wstring plugin;
    int rounds = 3;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        if (a == L"--plugin" && i + 1 < argc) {
            plugin = argv[++i];
        } else if (a == L"--rounds" && i + 1 < argc) {
            // _wtoi gives 0 for text that is not a number, and at least one round is needed to
            // replace the 1e30 starting values.
            rounds = std::max(1, _wtoi(argv[++i]));
        } else if (a == L"--help" || a == L"-h") {
            puts("usage: morvane-bench [--plugin PATH] [--rounds N] FILE...");
            return 0;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        fputs("usage: morvane-bench [--plugin PATH] [--rounds N] FILE...\n", stderr);
        return 2;
    }
    if (plugin.empty()) {
        wchar_t exe[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring self(exe, n);
        // The cut keeps the separator, so C:\tools\morvane-bench.exe leads to
        // C:\tools\morvane.sph.
        plugin = self.substr(0, self.find_last_of(L"\\/") + 1) + L"morvane.sph";
    }
    wchar_t full[MAX_PATH];
    // The full path matters for the settings too: the profile functions look for a bare file name
    // in the Windows folder, not in the current one.
    GetFullPathNameW(plugin.c_str(), MAX_PATH, full, nullptr);
    PluginApi api;
    if (!api.Load(full) || !api.GetArchiveInfoW || !api.GetFileW) {  // loading it starts the engine
        fprintf(stderr, "morvane-bench: cannot load the plug-in %s (%lu)\n", Narrow(full).c_str(), GetLastError());
        return 1;
    }
    const unsigned dpi = ReadDpi(full);
    int status = 0;
    {
        // The scope ends the sampling thread before the final figures are read and the plug-in is
        // unloaded.
        MemoryWatch watch;
        // A file that fails sets the status to 1 for good, yet the files after it are still
        // measured.
        for (const std::wstring& f : files) status |= Bench(api, full, f, dpi, rounds, watch);
    }
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    printf("peak working set of the whole run: %.1f MB\n", c.PeakWorkingSetSize / 1048576.0);
    api.Unload();
    return status;
}
