/*
 * Takes one document through the plug-in and then through the engine, and reports what drawing
 * annotations adds in each. TimeMode sets a mode, warms the plug-in up and lets ExtractAll time
 * whole passes, offering each pass to one of two Best values. RunAnnotationsCost does this for
 * both modes, times the engine on a document it opened itself, counts pages whose images differ,
 * then prints and files the ratios. The plug-in's settings are state shared by all these steps, so
 * each pass configures them before it extracts.
 */
#include "annotations_cost.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

bool SameImage(const win::UniqueLocal& a, const win::UniqueLocal& b) {
    // LocalSize is asked only about a block that exists, and the chain below tests both handles
    // before it touches the second block. An empty handle on either side therefore counts as a
    // difference, even when both are empty.
    const SIZE_T length = a ? LocalSize(a.get()) : 0;
    return a && b && length == LocalSize(b.get()) && memcmp(a.get(), b.get(), length) == 0;
}

// Every one of the first pages pages through GetFileW with the setting in
// force; seconds, negative when a call fails.
double ExtractAll(BenchContext& c, const std::wstring& file, int pages) {
    double total = 0;
    for (int i = 0; i < pages; ++i) {
        win::UniqueLocal image;
        double t0 = Now();
        int rc = c.plugin.Extract(file, i, image);
        // The clock is read before the result is tested and before image goes out of scope, so
        // neither the check nor the release of the block is timed.
        total += Now() - t0;
        if (rc != 0) return -1;
    }
    return total;
}

// fast: the mode. plain, annotated: best of the rounds, annots=0 and annots=1
// taking turns in each round (which goes first changes from round to round).
bool TimeMode(BenchContext& c, const std::wstring& file, int pages, bool fast, Best* plain, Best* annotated) {
    win::UniqueLocal listing;
    if (!c.plugin.Configure(c.dpi, fast) || c.plugin.List(file, listing) != 0) return false;
    listing.reset();
    if (ExtractAll(c, file, pages) < 0) return false;  // fast=1: the document kept from here on
    for (int r = 0; r < c.rounds; ++r) {
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 runs annots=0 and then annots=1; round 1 starts with (0 + 1) % 2 = 1, so
            // annots=1 goes first.
            const bool annots = (turn + r) % 2 == 1;
            if (!c.plugin.Configure(c.dpi, fast, annots)) return false;
            double t = ExtractAll(c, file, pages);
            if (t < 0) return false;
            (annots ? annotated : plain)->Offer(t);
        }
    }
    return true;
}

}  // namespace

int RunAnnotationsCost(BenchContext& c, const std::wstring& file, int pages) {
    std::string name;
    double megabytes;
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return 1;
    }
    PathDocument document;
    if (!document.Open(file)) {
        fprintf(stderr, "morvane-bench: %s: the engine cannot open it\n", name.c_str());
        return 1;
    }
    // Zero, a negative number or one not below the page count selects the whole document. Open
    // refuses a document without pages, so count is at least 1 and can divide the per-page figure
    // below.
    const int count = pages > 0 && pages < document.pages() ? pages : document.pages();

    Best plain[2], annotated[2];
    for (int fast = 0; fast < 2; ++fast) {
        if (!TimeMode(c, file, count, fast == 1, &plain[fast], &annotated[fast])) {
            fprintf(stderr, "morvane-bench: %s: GetFileW failed (fast=%d)\n", name.c_str(), fast);
            c.plugin.Configure(c.dpi, false);
            return 1;
        }
    }

    // The engine on its own, the document opened once: plain render against
    // the render through a form-fill environment made for the round.
    Best enginePlain, engineAnnotated;
    for (int r = 0; r < c.rounds; ++r) {
        double t0 = Now();
        RenderAllPages(document.get(), c.dpi, count);
        enginePlain.Offer(Now() - t0);
        t0 = Now();
        {
            // The environment is made and closed inside this block, before the clock is read, so
            // its setup and its closing belong to the form-fill time.
            ScopedFormFill form(StartPlainFormFill(document.get()));
            RenderAllPagesAnnotated(document.get(), form.get(), c.dpi, count);
        }
        engineAnnotated.Offer(Now() - t0);
    }

    // annots=1 images against the engine's form-fill render, both modes.
    int differing[2] = {0, 0};
    {
        ScopedFormFill form(StartPlainFormFill(document.get()));
        for (int fast = 0; fast < 2; ++fast) {
            if (!c.plugin.Configure(c.dpi, fast == 1, true)) return 1;
            for (int i = 0; i < count; ++i) {
                win::UniqueLocal mine, theirs;
                // A failed extraction or render counts as a differing page too, so 0 means that
                // both sides produced each page and the bytes matched.
                if (c.plugin.Extract(file, i, mine) != 0 ||
                    !RenderAnnotatedIntoImage(document.get(), form.get(), i, c.dpi, theirs) || !SameImage(mine, theirs))
                    ++differing[fast];
            }
        }
    }
    c.plugin.Configure(c.dpi, false);

    printf("%s: %d of %d pages, %.1f MB, dpi %u, best of %d, annots=0 and annots=1 in turn\n", name.c_str(), count,
           document.pages(), megabytes, c.dpi, c.rounds);
    const char* modes[2] = {"fast=0", "fast=1"};
    for (int fast = 0; fast < 2; ++fast)
        printf("  GetFileW %s  annots=0 %9.1f ms  annots=1 %9.1f ms  ratio %.3f  (%+.3f ms a page)\n", modes[fast],
               plain[fast].value * 1e3, annotated[fast].value * 1e3, annotated[fast].value / plain[fast].value,
               (annotated[fast].value - plain[fast].value) / count * 1e3);
    printf("  engine          plain    %9.1f ms  form fill %8.1f ms  ratio %.3f\n", enginePlain.value * 1e3,
           engineAnnotated.value * 1e3, engineAnnotated.value / enginePlain.value);
    printf("  annots=1 pages differing from the engine's form-fill render: fast=0 %d, fast=1 %d\n", differing[0],
           differing[1]);
    fflush(stdout);
    // kNotMeasured takes the limit's place here; the row below has a real limit, 0 pages.
    c.targets.Add("annots=1 time / annots=0 time, GetFileW of every page (reported)", name,
                  annotated[0].value / plain[0].value, annotated[1].value / plain[1].value, kNotMeasured);
    c.targets.Add("annots=1 pages differing from the engine's form-fill render", name, differing[0], differing[1], 0);
    return 0;
}
