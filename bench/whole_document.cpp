/*
 * Times a loop that extracts every page through the plug-in in fast mode against one that renders
 * the same pages with the engine. Opening the document by path, writing the settings and listing
 * the file all come before the first round, so neither loop's time includes them. Each loop adds
 * one time per finished round to its own vector, and the ratio of the two medians is printed and
 * handed to the targets.
 */
#include "whole_document.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

// The plug-in's median may be at most 1.10 times the engine's.
constexpr double kWholeLimit = 1.10;

int Fail(const std::string& name, const char* what, int rc) {
    fprintf(stderr, "morvane-bench: %s: %s gave %d\n", name.c_str(), what, rc);
    return 1;
}

// Takes a copy, so sorting leaves the caller's rounds in order. With five values it gives the
// third smallest; with six, the fourth, not a mean of the middle two.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

// Rounds interleaved, the order of the two loops swapped each round so that
// neither always comes first after the other's work; the median of the
// rounds of each.
int RunWholeDocument(BenchContext& c, const std::wstring& file) {
    std::string name;
    double megabytes;
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return 1;
    }
    PathDocument byPath;
    if (!byPath.Open(file)) return Fail(name, "the engine's open by path", -1);
    const int pages = byPath.pages();
    if (!c.plugin.Configure(c.dpi, true)) return Fail(name, "writing the settings file", -1);
    win::UniqueLocal listing, image;
    if (c.plugin.List(file, listing) != 0) return Fail(name, "GetArchiveInfoW", -1);
    listing.reset();
    const int rounds = std::max(5, c.rounds);
    std::vector<double> plugin, engine;
    // A failing page returns its code before the time is stored, so only whole rounds count.
    // Freeing each image is inside the timed stretch, as it is in engineLoop.
    auto pluginLoop = [&]() -> int {
        double t0 = Now();
        for (int i = 0; i < pages; ++i) {
            int rc = c.plugin.Extract(file, i, image);
            if (rc != 0) return rc;
            image.reset();
        }
        plugin.push_back(Now() - t0);
        return 0;
    };
    auto engineLoop = [&]() -> bool {
        double t0 = Now();
        for (int i = 0; i < pages; ++i) {
            if (!RenderIntoImage(byPath.get(), i, c.dpi, image)) return false;
            image.reset();
        }
        engine.push_back(Now() - t0);
        return true;
    };
    for (int r = 0; r < rounds; ++r) {
        int rc = 0;
        bool ok = true;
        if (r % 2 == 0) {
            rc = pluginLoop();
            ok = rc == 0 && engineLoop();
        } else {
            ok = engineLoop();
            rc = ok ? pluginLoop() : 0;
        }
        // Must be tested before ok, which is also false when the plug-in fails; an engine failure
        // leaves rc at 0.
        if (rc != 0) return Fail(name, "GetFileW", rc);
        if (!ok) return Fail(name, "the engine's render", -1);
    }
    c.plugin.Configure(c.dpi, false);
    const double p = Median(plugin), e = Median(engine);
    printf("%s: %d pages, %.1f MB: every page, median of %d interleaved rounds: GetFileW fast=1 %.1f ms,"
           " engine kept open by path %.1f ms, ratio %.3f (%.3f ms a page more)\n",
           name.c_str(), pages, megabytes, rounds, p * 1e3, e * 1e3, p / e, (p - e) / pages * 1e3);
    fflush(stdout);
    c.targets.Add("whole document: GetFileW of every page / engine's loop kept open by path", name, kNotMeasured,
                  p / e, kWholeLimit);
    return 0;
}
