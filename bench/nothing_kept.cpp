/*
 * Times listing and extraction of one document twice over, through the plug-in and through the
 * engine opened afresh for each call, and prints both with their ratios. The listing pass comes
 * first because its page count sizes the per-page figures, and those choose the page used for the
 * memory pass. Further passes time the engine with one open document and the bare file operations,
 * to show where the plug-in's extra time goes. Figures are held in seconds and turned into
 * milliseconds when printed.
 */
#include "nothing_kept.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

// The platform work the plug-in does around each document operation, timed on
// its own: the working folder made and removed, the file copied in and
// deleted, and the settings file read. It shows where the time beyond the
// engine's goes.
struct Overhead {
    // Each stage keeps its own best, so the four values may come from different passes.
    Best folder, copy, remove, settings;
};

// The settings path is the plug-in's path with its last extension replaced: C:\p\a.dll gives
// C:\p\a.ini.
Overhead MeasureOverhead(const std::wstring& path, const std::wstring& plugin, int rounds) {
    Overhead o;
    char temp[MAX_PATH];
    wchar_t wideTemp[MAX_PATH];
    char ini[MAX_PATH];
    std::wstring wideIni = plugin.substr(0, plugin.find_last_of(L'.')) + L".ini";
    // The narrow forms serve the A calls below. If a path can't be had, the function returns
    // before anything is timed.
    if (!GetTempPathA(MAX_PATH, temp) || !GetTempPathW(MAX_PATH, wideTemp) ||
        !WideCharToMultiByte(CP_ACP, 0, wideIni.c_str(), -1, ini, MAX_PATH, nullptr, nullptr))
        return o;
    // The narrow and wide names must spell the same file: CopyFileW creates it by one and
    // DeleteFileA removes it by the other.
    const std::string folder = std::string(temp) + "morvane-bench";
    const std::string copy = folder + "\\temp00.pdf";
    const std::wstring wideCopy = std::wstring(wideTemp) + L"morvane-bench\\temp00.pdf";
    DeleteFileA(copy.c_str());  // left over from a run that was stopped
    // Three passes for each round, so 3 rounds give 9 samples of these short operations.
    for (int r = 0; r < rounds * 3; ++r) {
        double t0 = Now();
        CreateDirectoryA(folder.c_str(), nullptr);
        GetFileAttributesA(copy.c_str());
        double t1 = Now();
        // TRUE makes the copy fail if the target exists, so each pass has to delete its copy
        // before the next begins.
        CopyFileW(path.c_str(), wideCopy.c_str(), TRUE);  // as the plug-in does
        double t2 = Now();
        // The file goes first, since RemoveDirectoryA removes only an empty folder.
        DeleteFileA(copy.c_str());
        RemoveDirectoryA(folder.c_str());
        double t3 = Now();
        volatile UINT dpi = GetPrivateProfileIntA("UserSetting", "dpi", 300, ini);
        (void)dpi;
        double t4 = Now();
        o.folder.Offer(t1 - t0);
        o.copy.Offer(t2 - t1);
        o.remove.Offer(t3 - t2);
        o.settings.Offer(t4 - t3);
    }
    return o;
}

// One page's best times by plug-in and by engine, and the size in bytes of the engine's image.
struct PageFigures {
    Best module, direct;
    double length = 0;
};

}  // namespace

// Returns 0 once the figures are printed and 1 at the first failure, which ends this file only:
// the caller merges the status and goes on. Pages count from 0 here and from 1 in the output.
int RunNothingKept(BenchContext& c, const std::wstring& file) {
    std::string name;
    double megabytes;
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return 1;
    }
    // Configured again for each file, so both sides work at c.dpi whatever was set before.
    if (!c.plugin.Configure(c.dpi, false)) return 1;
    const std::string utf8 = Utf8(file);

    // Listing.
    Best listModule, listDirect, copy;
    int count = 0;
    for (int r = 0; r < c.rounds; ++r) {
        copy.Offer(TimeFileCopy(file));
        double t0 = Now();
        count = WalkLoadingPages(utf8);
        listDirect.Offer(Now() - t0);
        win::UniqueLocal listing;
        t0 = Now();
        int rc = c.plugin.List(file, listing);
        listModule.Offer(Now() - t0);
        // Past this check count is at least 1, which the divisions by count and the indexing of
        // pages rely on.
        if (rc != 0 || count <= 0) {
            fprintf(stderr, "morvane-bench: %s: listing failed (%d, %d pages)\n", name.c_str(), rc, count);
            return 1;
        }
    }

    // Extraction of every page; the listing stays cached from the last call.
    std::vector<PageFigures> pages(static_cast<size_t>(count));
    // Rounds are the outer loop, so a page's samples lie apart in time and a brief disturbance is
    // less likely to spoil them all.
    for (int r = 0; r < c.rounds; ++r) {
        for (int i = 0; i < count; ++i) {
            PageFigures& p = pages[static_cast<size_t>(i)];
            win::UniqueLocal image;
            double t0 = Now();
            bool ok = RenderWithOpen(utf8, i, c.dpi, image);
            p.direct.Offer(Now() - t0);
            if (!ok) {
                fprintf(stderr, "morvane-bench: %s: page %d: the engine gave no image\n", name.c_str(), i + 1);
                return 1;
            }
            // The size must be read before the reset frees the block.
            p.length = static_cast<double>(LocalSize(image.get()));
            image.reset();
            t0 = Now();
            int rc = c.plugin.Extract(file, i, image);
            p.module.Offer(Now() - t0);
            if (rc != 0) {
                fprintf(stderr, "morvane-bench: %s: page %d: GetFileW gave %d\n", name.c_str(), i + 1, rc);
                return 1;
            }
        }
    }
    size_t worst = 0;
    // A tie keeps the earlier page: lengths 5, 9, 9 choose index 1, printed as page 2.
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i].length > pages[worst].length) worst = i;
    const double imageLength = pages[worst].length;
    const int worstIndex = static_cast<int>(worst);

    // Memory: the largest page once more, under the watch, highest rise of the rounds.
    Most moduleMemory, directMemory;
    for (int r = 0; r < c.rounds; ++r) {
        win::UniqueLocal image;
        directMemory.Offer(static_cast<double>(c.watch.Measure([&] { RenderWithOpen(utf8, worstIndex, c.dpi, image); })));
        // The engine's image is freed before the next measurement, so that it doesn't count in the
        // level the plug-in's rise is taken from.
        image.reset();
        moduleMemory.Offer(static_cast<double>(c.watch.Measure([&] { c.plugin.Extract(file, worstIndex, image); })));
    }

    // The engine's render alone, the document opened once for all pages: what
    // opening the document for every page costs.
    Best renderOnly;
    for (int r = 0; r < c.rounds; ++r) {
        double t0 = Now();
        ScopedDocument document(FPDF_LoadDocument(utf8.c_str(), nullptr));
        if (document) RenderAllPages(document.get(), c.dpi);
        // Closing falls inside the timed span, as opening does.
        document.reset();
        renderOnly.Offer(Now() - t0);
    }
    // These add up each page's best, not one whole round: pages taking 10 and 20 ms, then 12 and
    // 18, sum to 28 though both rounds took 30.
    double sumModule = 0, sumDirect = 0;
    for (const PageFigures& p : pages) {
        sumModule += p.module.value;
        sumDirect += p.direct.value;
    }
    printf("%s: %d pages, %.1f MB, dpi %u, best of %d\n", name.c_str(), count, megabytes, c.dpi, c.rounds);
    if (count <= 10) {
        printf("  %-6s %12s %12s %7s\n", "page", "GetFileW ms", "engine ms", "ratio");
        for (int i = 0; i < count; ++i) {
            const PageFigures& p = pages[static_cast<size_t>(i)];
            printf("  %-6d %12.2f %12.2f %7.3f\n", i + 1, p.module.value * 1e3, p.direct.value * 1e3,
                   p.module.value / p.direct.value);
        }
    }
    // Sums of 120 and 100 ms over 4 pages print as ratio 1.200 and 5.00 ms a page more.
    printf("  extraction  GetFileW %9.1f ms  engine %9.1f ms  ratio %.3f  (%.2f ms a page more; one file copy %.2f ms)\n",
           sumModule * 1e3, sumDirect * 1e3, sumModule / sumDirect, (sumModule - sumDirect) / count * 1e3,
           copy.value * 1e3);
    printf("  engine      rendering alone, the document opened once: %.1f ms (%.2f ms a page)\n",
           renderOnly.value * 1e3, renderOnly.value / count * 1e3);
    printf("  listing     GetArchiveInfoW %9.2f ms  engine walk %9.2f ms  ratio %.3f  (%.2f ms more; one file copy %.2f ms)\n",
           listModule.value * 1e3, listDirect.value * 1e3, listModule.value / listDirect.value,
           (listModule.value - listDirect.value) * 1e3, copy.value * 1e3);
    // Rises are given in images: 50 MB for a 25 MB image prints as 2.00.
    printf("  memory      largest image %.0f bytes (page %d): working set rises by %.2f x image in GetFileW, %.2f x in"
           " the engine's render; difference %.2f x image\n",
           imageLength, worstIndex + 1, moduleMemory.value / imageLength, directMemory.value / imageLength,
           (moduleMemory.value - directMemory.value) / imageLength);
    const Overhead o = MeasureOverhead(file, c.plugin.path(), c.rounds);
    printf("  per call    working folder made %.2f ms, file copied %.2f ms, copy deleted and folder removed %.2f ms,"
           " settings read %.2f ms\n",
           o.folder.value * 1e3, o.copy.value * 1e3, o.remove.value * 1e3, o.settings.value * 1e3);
    // Flushed so that this file's figures are out before the next one starts, even when output is
    // redirected.
    fflush(stdout);
    return 0;
}
