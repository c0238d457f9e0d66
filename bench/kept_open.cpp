/*
 * Compares the plug-in with PDFium along two axes: file size, measured on page 1 and on page
 * turns, and page count, measured on listings. RunSizeAxis alternates EngineRound and ModeRound
 * within each round, then runs PageTurns and CheckPages on the same file. RunPageCountAxis
 * alternates EngineListRound and ListRound and works out the cost of one more page from
 * neighbouring page counts. The plug-in's settings, cached listing and kept documents carry over
 * from step to step, so Evict, CloseKept and Configure establish the starting state that a timing
 * depends on.
 */
#include "kept_open.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

constexpr int kPage = 0;  // page 1: the same page, of the same content, in every document of the size axis
// Passed as the limit for ratios and once for an amount: the image lengths of memory an extraction
// uses beyond the engine's.
constexpr double kLimit = 1.10;
constexpr double kPageTurnLimit = 1.05;
constexpr int kTurnPages = 8;  // pages of each document timed page by page

// Times are the lowest of the rounds; memory (the rise of the working set) the highest.
struct ModeFigures {
    // open receives the sum of both calls in one round, so it is the lowest sum and not the sum of
    // the two lowest: rounds of 1 + 9 and 3 + 5 ms give 8 ms, not 6.
    Best isSupported, list, open, first, again, uncached, fresh;
    Most memory;
};

struct EngineFigures {
    // copy includes the deletion, copyAlone does not. openWalk goes through the callback,
    // openWalkPath and firstPath open by path, and first and again are renders of the kept
    // callback document.
    Best copy, copyAlone, openWalk, openWalkPath, firstPath, first, again;
    Most memory;
    // Size of the page's image block in bytes, set at each timed render; memory figures are
    // divided by it.
    double imageLength = 0;
};

bool Evict(const BenchContext& c) {
    win::UniqueLocal listing;
    return c.plugin.List(c.evict, listing) == 0;
}

// Fast mode keeps documents open across requests, the cache's emptying aside;
// a request in the ordinary mode closes them, so that the next opening in fast
// mode starts with nothing kept.
bool CloseKept(const BenchContext& c) {
    win::UniqueLocal listing;
    // On success this leaves fast mode configured, so a measurement in the ordinary mode has to
    // use Evict instead. A failure on the way can leave the ordinary mode in force.
    return c.plugin.Configure(c.dpi, false) && c.plugin.List(c.evict, listing) == 0 &&
           c.plugin.Configure(c.dpi, true);
}

// Returns false so that a caller can report and leave in one statement. Callers pass -1 for steps
// that have no result code of their own.
bool Fail(const std::string& name, const char* what, int rc) {
    fprintf(stderr, "morvane-bench: %s: %s gave %d\n", name.c_str(), what, rc);
    return false;
}

// One round of the plug-in on one file, the cache emptied first (and in fast
// mode nothing kept open): open (IsSupportedW and GetArchiveInfoW), the first
// extraction, reps more, one more under the memory watch, one with the
// listing not cached (in fast mode the document still open), and one of a
// document not yet open at all (cache empty, nothing kept).
bool ModeRound(BenchContext& c, const std::wstring& file, const std::string& name, const unsigned char* head,
               int reps, bool fast, ModeFigures& f) {
    if (!(fast ? CloseKept(c) : Evict(c))) return Fail(name, "listing the small document", -1);
    win::UniqueLocal listing, image;
    double t0 = Now();
    bool supported = c.plugin.IsSupported(file, head);
    double t1 = Now();
    int rc = c.plugin.List(file, listing);
    double t2 = Now();
    // Both results are looked at only after the last clock reading, so no reporting falls between
    // the timed calls.
    if (!supported) return Fail(name, "IsSupportedW", 0);
    if (rc != 0) return Fail(name, "GetArchiveInfoW", rc);
    f.isSupported.Offer(t1 - t0);
    f.list.Offer(t2 - t1);
    f.open.Offer(t2 - t0);
    listing.reset();
    // Runs reps + 1 times: turn 0 is the first extraction after the listing, the others are
    // repeats. With reps = 3 that is one offer to first and three to again.
    for (int i = 0; i <= reps; ++i) {
        t0 = Now();
        rc = c.plugin.Extract(file, kPage, image);
        double t = Now() - t0;
        if (rc != 0) return Fail(name, "GetFileW", rc);
        (i == 0 ? f.first : f.again).Offer(t);
        image.reset();
    }
    // This extraction is watched but not timed, so whatever the watch costs stays out of the
    // times. The lambda hands the result code out through rc, which is checked once Measure
    // returns.
    f.memory.Offer(static_cast<double>(c.watch.Measure([&] { rc = c.plugin.Extract(file, kPage, image); })));
    if (rc != 0) return Fail(name, "GetFileW", rc);
    image.reset();
    if (!Evict(c)) return Fail(name, "listing the small document", -1);
    t0 = Now();
    rc = c.plugin.Extract(file, kPage, image);
    f.uncached.Offer(Now() - t0);
    if (rc != 0) return Fail(name, "GetFileW, not cached", rc);
    image.reset();
    // The extraction above has used the document again, so the state is cleared once more. In the
    // ordinary mode this is the same Evict as before uncached, so there the two figures start from
    // the same state; only in fast mode do they differ.
    if (!(fast ? CloseKept(c) : Evict(c))) return Fail(name, "listing the small document", -1);
    t0 = Now();
    rc = c.plugin.Extract(file, kPage, image);
    f.fresh.Offer(Now() - t0);
    if (rc != 0) return Fail(name, "GetFileW, not yet open", rc);
    return true;
}

// The same work by the engine: a file copy, open with the size walk (by path
// and through the callback), the first page of a document opened by path for
// it, and the document kept open (through the callback) for the renders.
bool EngineRound(BenchContext& c, const std::wstring& file, const std::string& name, int reps, EngineFigures& f) {
    double copyAlone = 0;
    double copy = TimeFileCopy(file, &copyAlone);
    if (copy < 0) return Fail(name, "copying the file", -1);
    f.copy.Offer(copy);
    f.copyAlone.Offer(copyAlone);
    double t0 = Now();
    {
        // The block ends before the clock is read, so closing the document and its file is part of
        // the time, as it is for the open by path below.
        CallbackDocument walked;
        if (!walked.Open(file)) return Fail(name, "the engine's open", -1);
        WalkSizes(walked.get(), c.dpi);
    }
    f.openWalk.Offer(Now() - t0);
    t0 = Now();
    {
        PathDocument walked;
        if (!walked.Open(file)) return Fail(name, "the engine's open by path", -1);
        WalkSizes(walked.get(), c.dpi);
    }
    f.openWalkPath.Offer(Now() - t0);
    win::UniqueLocal image;
    t0 = Now();
    if (!RenderFirstByPath(Utf8(file), kPage, c.dpi, image)) return Fail(name, "the engine's first page", -1);
    f.firstPath.Offer(Now() - t0);
    image.reset();

    // Opened outside the clock and kept for the whole loop, so first and again cover loading,
    // rendering and building the image, but no opening.
    CallbackDocument kept;
    if (!kept.Open(file)) return Fail(name, "the engine's open", -1);
    for (int i = 0; i <= reps; ++i) {
        t0 = Now();
        bool ok = RenderIntoImage(kept.get(), kPage, c.dpi, image);
        double t = Now() - t0;
        if (!ok) return Fail(name, "the engine's render", -1);
        (i == 0 ? f.first : f.again).Offer(t);
        f.imageLength = static_cast<double>(LocalSize(image.get()));
        image.reset();
    }
    bool ok = false;
    f.memory.Offer(static_cast<double>(c.watch.Measure([&] { ok = RenderIntoImage(kept.get(), kPage, c.dpi, image); })));
    return ok ? true : Fail(name, "the engine's render", -1);
}

// imageLength is a divisor and comes from EngineFigures, so an EngineRound must have succeeded
// before this is called.
void PrintMode(const char* label, const ModeFigures& f, double imageLength) {
    printf("  %-7s %11.2f %14.2f %9.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n", label, f.isSupported.value * 1e3,
           f.list.value * 1e3, f.open.value * 1e3, f.first.value * 1e3, f.again.value * 1e3, f.uncached.value * 1e3,
           f.fresh.value * 1e3, f.memory.value / imageLength);
}

bool SameBytes(const win::UniqueLocal& a, const win::UniqueLocal& b) {
    SIZE_T length = LocalSize(a.get());
    // memcmp is reached only when both blocks exist and have equal sizes, so it never reads past
    // the shorter one.
    return a && b && length == LocalSize(b.get()) && memcmp(a.get(), b.get(), length) == 0;
}

// Leaves the plug-in's annots argument at its default; the comparisons here are with renders that
// draw no annotations.
bool Configure(BenchContext& c, bool fast) {
    if (c.plugin.Configure(c.dpi, fast)) return true;
    fprintf(stderr, "morvane-bench: cannot write the plug-in's settings file\n");
    return false;
}

// Page turns: each chosen page in turn by the plug-in (fast=1, the document
// kept and its listing cached), by the engine kept open by path and by the
// callback engine; rounds interleaved, the median of each page's times, the
// medians summed over the pages.
struct TurnFigures {
    // Seconds summed over the chosen pages. PageTurns adds to these fields without clearing them,
    // so it needs a fresh object.
    double fast = 0, path = 0, callback = 0;
};

// With five rounds this picks the third of the sorted times, so a single slow round does not move
// it.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool PageTurns(BenchContext& c, const std::wstring& file, const std::string& name, const std::vector<int>& pages,
               TurnFigures& out) {
    // At least five rounds, even when the benchmark was asked for fewer, since these figures are
    // medians and not best times.
    const int rounds = std::max(5, c.rounds);
    PathDocument byPath;
    CallbackDocument callback;
    if (!byPath.Open(file) || !callback.Open(file)) return Fail(name, "the engine's open", -1);
    if (!Configure(c, true)) return false;
    win::UniqueLocal listing, image;
    // Done before the loop so that the plug-in's first timed extraction does not also pay for
    // opening and listing the document.
    if (c.plugin.List(file, listing) != 0) return Fail(name, "GetArchiveInfoW", -1);
    // One list of times for each chosen page and reader: fast[i], path[i] and back[i] all belong
    // to pages[i].
    std::vector<std::vector<double>> fast(pages.size()), path(pages.size()), back(pages.size());
    for (int r = 0; r < rounds; ++r) {
        // The pages form the inner loop, so with more than one page chosen each request asks for a
        // different page from the one before. Swapping the loops would time repeats of one page
        // instead of page turns.
        for (size_t i = 0; i < pages.size(); ++i) {
            double t0 = Now();
            int rc = c.plugin.Extract(file, pages[i], image);
            double t1 = Now();
            if (rc != 0) return Fail(name, "GetFileW", rc);
            image.reset();
            bool ok = RenderIntoImage(byPath.get(), pages[i], c.dpi, image);
            double t2 = Now();
            image.reset();
            // ok stands last so that the callback render still runs when the render by path has
            // failed; the check below covers both.
            ok = RenderIntoImage(callback.get(), pages[i], c.dpi, image) && ok;
            double t3 = Now();
            image.reset();
            if (!ok) return Fail(name, "the engine's render", -1);
            fast[i].push_back(t1 - t0);
            path[i].push_back(t2 - t1);
            back[i].push_back(t3 - t2);
        }
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        // Taking the median for each page before adding means that a disturbance hits only the
        // page it fell on, not the sum of a whole round.
        out.fast += Median(fast[i]);
        out.path += Median(path[i]);
        out.callback += Median(back[i]);
    }
    return true;
}

// Every page of the document from the plug-in in fast mode against the engine
// kept open by path, byte for byte; the chosen pages from the ordinary mode
// too. The numbers of pages that differ.
bool CheckPages(BenchContext& c, const std::wstring& file, const std::string& name, const std::vector<int>& chosen,
                int* differingFast, int* differingOrdinary) {
    PathDocument byPath;
    if (!byPath.Open(file)) return Fail(name, "the engine's open", -1);
    *differingFast = *differingOrdinary = 0;
    win::UniqueLocal mine, theirs;
    if (!Configure(c, true)) return false;
    for (int page = 0; page < byPath.pages(); ++page) {
        // A page that either side fails to produce counts as differing. The function itself
        // returns false only when the document cannot be opened or the settings cannot be written,
        // so callers must look at the counts as well.
        if (c.plugin.Extract(file, page, mine) != 0 || !RenderIntoImage(byPath.get(), page, c.dpi, theirs) ||
            !SameBytes(mine, theirs))
            ++*differingFast;
    }
    // Also leaves the plug-in in the ordinary mode for whatever runs next.
    if (!Configure(c, false)) return false;
    for (int page : chosen) {
        if (c.plugin.Extract(file, page, mine) != 0 || !RenderIntoImage(byPath.get(), page, c.dpi, theirs) ||
            !SameBytes(mine, theirs))
            ++*differingOrdinary;
    }
    return true;
}

}  // namespace

// Picks pages evenly by integer division, starting with page 0: 100 pages give 0, 12, 25, 37, 50,
// 62, 75 and 87. Since n is never above pages, no page comes twice; 5 pages give 0 to 4. With 0
// pages the loop does not run, so there is no division by zero and the list is empty.
std::vector<int> TurnPages(int pages) {
    std::vector<int> chosen;
    int n = std::min(pages, kTurnPages);
    for (int i = 0; i < n; ++i) chosen.push_back(static_cast<int>(static_cast<long long>(i) * pages / n));
    return chosen;
}

int RunSizeAxis(BenchContext& c, const std::vector<std::wstring>& files, bool axis) {
    // Repeats within one round, on top of the rounds themselves: with 5 rounds there are 5 repeats
    // in each, so again is the best of 25.
    const int reps = std::max(3, c.rounds);
    if (axis)
        printf("\n== kept open, file size axis: page 1 of documents of image pages (ms, best of %d rounds) ==\n",
               c.rounds);
    else
        printf("\n== kept open, documents of your own: page 1 (ms, best of %d rounds) ==\n", c.rounds);
    printf("   open = IsSupportedW + GetArchiveInfoW from an empty cache; GetFileW first after the listing,\n"
           "   again (listing cached), not cached, and not yet open (cache empty, nothing kept); memory = rise\n"
           "   of the working set in one extraction, highest of the rounds, in image lengths; engine: one file\n"
           "   copy, then open with size walk through the callback (by path below), and the render with the\n"
           "   document kept open\n");
    // The times of page 1 again at both ends of the axis. The starting sizes of 1e30 and -1 lose
    // to any real size, so the first file fills both; among files of equal size the earlier one
    // stays.
    struct End {
        double megabytes, slow, fast;
    } smallest{1e30, 0, 0}, largest{-1, 0, 0};
    for (const std::wstring& file : files) {
        std::string name;
        double megabytes;
        if (!DescribeFile(file, name, megabytes)) {
            fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
            return 1;
        }
        // Read once for each file and outside the clock, so the IsSupportedW figure does not
        // include fetching these bytes.
        auto head = ReadHead(file);
        if (!head) {
            Fail(name, "reading the head", -1);
            return 1;
        }
        ModeFigures slow, fast;
        EngineFigures engine;
        for (int r = 0; r < c.rounds; ++r) {
            if (!EngineRound(c, file, name, reps, engine)) return 1;
            // ModeRound with fast=false only evicts and does not set the mode, so it has to be set
            // here. From the second round on, fast mode is still in force from the line below, and
            // a listing in the ordinary mode closes what it kept.
            if (!Configure(c, false) || !ModeRound(c, file, name, head.get(), reps, false, slow)) return 1;
            if (!Configure(c, true) || !ModeRound(c, file, name, head.get(), reps, true, fast)) return 1;
        }
        PathDocument counted;
        // A failed open gives 0 pages and an empty choice; PageTurns opens the same file again and
        // reports the failure.
        int pages = counted.Open(file) ? counted.pages() : 0;
        const std::vector<int> chosen = TurnPages(pages);
        TurnFigures turns;
        if (!PageTurns(c, file, name, chosen, turns)) return 1;
        int differingFast = 0, differingOrdinary = 0;
        if (!CheckPages(c, file, name, chosen, &differingFast, &differingOrdinary)) return 1;
        printf("%s: %d pages, %.1f MB; page 1 is an image of %.0f bytes\n", name.c_str(), pages, megabytes,
               engine.imageLength);
        printf("  %-7s %11s %14s %9s %10s %10s %10s %10s %10s\n", "", "IsSupportedW", "GetArchiveInfoW", "open",
               "first", "again", "not cached", "not open", "memory");
        PrintMode("fast=0", slow, engine.imageLength);
        PrintMode("fast=1", fast, engine.imageLength);
        // These baselines add two lowest times that may come from different rounds, so they can be
        // lower than any single round was. A best copy of 3 ms and a best walk of 5 ms give 8 ms
        // even if no round took 8 ms for both.
        const double openBase = engine.copy.value + engine.openWalk.value;
        const double openPath = engine.copy.value + engine.openWalkPath.value;
        const double firstPath = engine.copy.value + engine.firstPath.value;
        printf("  %-7s %11.2f %14.2f %9.2f %10.2f %10.2f %10s %10s %10.2f\n", "engine", engine.copy.value * 1e3,
               engine.openWalk.value * 1e3, openBase * 1e3, engine.first.value * 1e3, engine.again.value * 1e3, "-",
               "-", engine.memory.value / engine.imageLength);
        printf("  %-7s %11.2f %14.2f %9.2f %10s %10s %10s %10.2f\n", "by path", engine.copy.value * 1e3,
               engine.openWalkPath.value * 1e3, openPath * 1e3, "", "", "", firstPath * 1e3);
        printf("  (the engine's file copy: %.2f ms copying, %.2f ms with the deletion; by path: open, walk and"
               " close %.2f ms, open, page 1 and close %.2f ms)\n",
               engine.copyAlone.value * 1e3, engine.copy.value * 1e3, engine.openWalkPath.value * 1e3,
               engine.firstPath.value * 1e3);
        printf("  page turns, %zu pages (1 and others spread), median of %d interleaved rounds, summed: fast=1 %.2f ms,"
               " engine kept open by path %.2f ms, callback engine %.2f ms\n",
               chosen.size(), std::max(5, c.rounds), turns.fast * 1e3, turns.path * 1e3, turns.callback * 1e3);
        printf("  pages differing from the engine by path: fast=1 %d of %d (every page), fast=0 %d of %zu\n",
               differingFast, pages, differingOrdinary, chosen.size());
        // Flushed after each file, so its figures are out before the next file starts, which may
        // end the run early.
        fflush(stdout);

        // Page turns are timed in fast mode only, hence kNotMeasured in the place of the fast=0
        // figure.
        c.targets.Add("page turn: GetFileW / engine kept open by path", name, kNotMeasured,
                      turns.fast / turns.path, kPageTurnLimit);
        c.targets.Add("page turn: GetFileW / callback engine kept open (reported)", name, kNotMeasured,
                      turns.fast / turns.callback, kNotMeasured);
        c.targets.Add("page 1 again: GetFileW / callback engine render kept open", name,
                      slow.again.value / engine.again.value, fast.again.value / engine.again.value, kLimit);
        c.targets.Add("open (IsSupportedW+GetArchiveInfoW) / (copy + engine by path open + size walk)", name,
                      slow.open.value / openPath, fast.open.value / openPath, kLimit);
        c.targets.Add("first page, not yet open / (copy + engine's page 1 by path), warm", name,
                      slow.fresh.value / firstPath, fast.fresh.value / firstPath, kLimit);
        // A difference and not a ratio: a rise of 2.5 image lengths in the plug-in against 1.5 in
        // the engine gives 1.0.
        c.targets.Add("memory of one extraction above the engine's, image lengths", name,
                      (slow.memory.value - engine.memory.value) / engine.imageLength,
                      (fast.memory.value - engine.memory.value) / engine.imageLength, kLimit);
        c.targets.Add("pages differing from the engine by path (fast=0: the timed pages)", name, differingOrdinary,
                      differingFast, 0);
        if (megabytes < smallest.megabytes) smallest = {megabytes, slow.again.value, fast.again.value};
        if (megabytes > largest.megabytes) largest = {megabytes, slow.again.value, fast.again.value};
    }
    // Only on the size axis does page 1 have the same content in every file, so only there does
    // its time say something about file size. With a single file both ends would be the same and
    // the ratio always 1.
    if (axis && files.size() > 1)
        c.targets.Add("flat: page 1 again, largest file / smallest", "size axis", largest.slow / smallest.slow,
                      largest.fast / smallest.fast, kLimit);
    return 0;
}

namespace {

struct CountFigures {
    std::string name;
    int pages = 0;
    double megabytes = 0;
    // slow is fast=0, fastFirst is fast=1 with nothing kept open, and fast is fast=1 with the
    // document still open. The two engine figures already include one file copy.
    Best slow, fast, fastFirst, engine, enginePath;
};

// reps listings, each from an empty cache; with closeKept, each also with no
// document kept open (fast mode's first listing of a document).
bool ListRound(BenchContext& c, const std::wstring& file, const std::string& name, bool fast, bool closeKept,
               int reps, Best& best) {
    if (!Configure(c, fast)) return false;
    for (int i = 0; i < reps; ++i) {
        // closeKept belongs with fast=true only, because CloseKept ends in fast mode whatever was
        // configured above. This preparation is repeated for each listing and stays outside the
        // clock.
        if (!(closeKept ? CloseKept(c) : Evict(c))) return Fail(name, "listing the small document", -1);
        win::UniqueLocal listing;
        double t0 = Now();
        int rc = c.plugin.List(file, listing);
        double t = Now() - t0;
        if (rc != 0) return Fail(name, "GetArchiveInfoW", rc);
        best.Offer(t);
    }
    return true;
}

// One file copy and the engine's open and size walk, through the callback
// (best) and by path (bestPath).
bool EngineListRound(BenchContext& c, const std::wstring& file, const std::string& name, int reps, Best& best,
                     Best& bestPath) {
    for (int i = 0; i < reps; ++i) {
        double copy = TimeFileCopy(file);
        if (copy < 0) return Fail(name, "copying the file", -1);
        double t0 = Now();
        {
            CallbackDocument walked;
            if (!walked.Open(file)) return Fail(name, "the engine's open", -1);
            WalkSizes(walked.get(), c.dpi);
        }
        double t1 = Now();
        {
            PathDocument walked;
            if (!walked.Open(file)) return Fail(name, "the engine's open by path", -1);
            WalkSizes(walked.get(), c.dpi);
        }
        double t2 = Now();
        // One copy serves both sums: a copy of 2 ms, 5 ms through the callback and 3 ms by path
        // offer 7 ms and 5 ms. The sums are formed before the lowest is taken, unlike the
        // baselines in RunSizeAxis.
        best.Offer(copy + t1 - t0);
        bestPath.Offer(copy + t2 - t1);
    }
    return true;
}

// The cost of one more page between two page counts, in seconds.
double Step(const CountFigures& a, const CountFigures& b, Best CountFigures::*which) {
    // which selects the figure to compare. 10 ms for 100 pages and 20 ms for 300 give 10 / 200 =
    // 0.05 ms a page; fixed costs such as opening cancel out. The two page counts must differ.
    return ((b.*which).value - (a.*which).value) / (b.pages - a.pages);
}

}  // namespace

int RunPageCountAxis(BenchContext& c, const std::vector<std::wstring>& files) {
    printf("\n== kept open, page count axis: GetArchiveInfoW of documents of text pages from an empty cache"
           " (best of %d rounds) ==\n", c.rounds);
    printf("   engine = one file copy + the engine's open and size walk, through the callback and by path;\n"
           "   fast=1 first: nothing kept open; fast=1 kept: the document kept open from an earlier request\n");
    printf("%-16s %6s %7s %11s %13s %12s %11s %11s %9s %9s %9s\n", "document", "pages", "MB", "fast=0 ms",
           "fast=1 first", "fast=1 kept", "callback ms", "by path ms", "us/page", "us/page", "us/page");
    std::vector<CountFigures> figures;
    for (const std::wstring& file : files) {
        CountFigures f;
        if (!DescribeFile(file, f.name, f.megabytes)) {
            fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
            return 1;
        }
        {
            // Only the page count is needed, and the scope closes the document again before any
            // timing begins.
            CallbackDocument counted;
            if (!counted.Open(file)) {
                Fail(f.name, "the engine's open", -1);
                return 1;
            }
            f.pages = counted.pages();
        }
        // Short documents list in a few milliseconds: more tries there, for steadier figures.
        const int reps = std::max(1, std::min(10, 1000 / f.pages));
        for (int r = 0; r < c.rounds; ++r) {
            if (!EngineListRound(c, file, f.name, reps, f.engine, f.enginePath)) return 1;
            if (!ListRound(c, file, f.name, false, false, reps, f.slow)) return 1;
            // Has to come before the listing of the kept document: its last turn leaves the
            // document open in fast mode, and the Evict used there empties the cache without
            // closing it.
            if (!ListRound(c, file, f.name, true, true, reps, f.fastFirst)) return 1;
            // Listed again while it is kept open: the listing's own work.
            if (!ListRound(c, file, f.name, true, false, reps, f.fast)) return 1;
        }
        Configure(c, false);
        printf("%-16s %6d %7.1f %11.2f %13.2f %12.2f %11.2f %11.2f %9.2f %9.2f %9.2f\n", f.name.c_str(), f.pages,
               f.megabytes, f.slow.value * 1e3, f.fastFirst.value * 1e3, f.fast.value * 1e3, f.engine.value * 1e3,
               f.enginePath.value * 1e3, f.slow.value / f.pages * 1e6, f.fastFirst.value / f.pages * 1e6,
               f.enginePath.value / f.pages * 1e6);
        fflush(stdout);
        figures.push_back(f);
    }
    // Sorted by page count so that each step below joins neighbouring counts, whatever order the
    // files were given in.
    std::sort(figures.begin(), figures.end(), [](const CountFigures& a, const CountFigures& b) { return a.pages < b.pages; });
    // One document gives no step to measure, so the run ends here with its table and files no
    // targets.
    if (figures.size() < 2) return 0;
    printf("one page more (us), between page counts:\n");
    // Collects the cheapest and the dearest step of each mode. A listing whose cost grows evenly
    // has equal steps and a ratio of 1; steps of 20 and 22 us give 1.10.
    double lowSlow = 1e30, highSlow = 0, lowFast = 1e30, highFast = 0;
    for (size_t i = 1; i < figures.size(); ++i) {
        const CountFigures& a = figures[i - 1];
        const CountFigures& b = figures[i];
        double slow = Step(a, b, &CountFigures::slow), fast = Step(a, b, &CountFigures::fast);
        double first = Step(a, b, &CountFigures::fastFirst), engine = Step(a, b, &CountFigures::engine);
        printf("  %6d to %-6d fast=0 %9.2f  fast=1 first %9.2f  fast=1 kept %7.2f  engine %9.2f\n", a.pages,
               b.pages, slow * 1e6, first * 1e6, fast * 1e6, engine * 1e6);
        lowSlow = std::min(lowSlow, slow);
        highSlow = std::max(highSlow, slow);
        lowFast = std::min(lowFast, fast);
        highFast = std::max(highFast, fast);
    }
    char subject[64];
    // Two ints of up to 11 characters and the fixed text need at most 33 bytes with the
    // terminator, so 64 are enough.
    snprintf(subject, sizeof subject, "%d to %d pages", figures.front().pages, figures.back().pages);
    c.targets.Add("listing: one page more, highest step / lowest (fast=1 kept)", subject, highSlow / lowSlow,
                  highFast / lowFast, kLimit);
    // Uses fastFirst and not fast, because the engine's figure includes opening the document and
    // so must the plug-in's.
    for (const CountFigures& f : figures)
        c.targets.Add("listing, not yet open / (copy + engine by path open + size walk)", f.name,
                      f.slow.value / f.enginePath.value, f.fastFirst.value / f.enginePath.value, 1.20);
    for (const CountFigures& f : figures)
        c.targets.Add("listing, not yet open / (copy + callback engine open + size walk)", f.name,
                      f.slow.value / f.engine.value, f.fastFirst.value / f.engine.value, kNotMeasured);
    fflush(stdout);
    return 0;
}
