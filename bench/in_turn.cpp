/*
 * Times the plug-in under three request patterns: copies of one document used in rotation, a
 * member record fetched before each image, and a single first page. The first two alternate the
 * variants they compare, take medians and file a ratio with the targets; the last prints one line
 * to be read by a script. Fast mode leaves documents open between calls, so the first and the last
 * switch to the ordinary mode and list the small evict document when they are done.
 */
#include "in_turn.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

constexpr double kInTurnLimit = 1.20;
constexpr double kRecordLimit = 1.10;

// Works on a copy, so sorting leaves the caller's order alone. With an even number of values it
// returns the upper of the middle two: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One cycle of docs used in turn, one page each, the times appended to times
// (when given); false when a page fails.
bool Cycle(BenchContext& c, const std::vector<std::wstring>& docs, int page, std::vector<double>* times) {
    win::UniqueLocal image;
    for (const std::wstring& doc : docs) {
        double t0 = Now();
        int rc = c.plugin.Extract(doc, page, image);
        double t = Now() - t0;
        // The block is released after the clock has stopped, so each time covers the extraction
        // alone.
        image.reset();
        if (rc != 0) {
            fprintf(stderr, "morvane-bench: in turn: GetFileW gave %d\n", rc);
            return false;
        }
        if (times) times->push_back(t);
    }
    return true;
}

}  // namespace

int RunDocumentsInTurn(BenchContext& c, const std::wstring& file) {
    std::string name;
    double megabytes;
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return 1;
    }
    PathDocument counted;
    if (!counted.Open(file)) return 1;
    const int pages = counted.pages();
    // The + 1 keeps the backslash, so file names can be appended directly. A path without one
    // gives npos + 1, which wraps to 0, and thus an empty folder.
    const std::wstring folder = c.plugin.path().substr(0, c.plugin.path().find_last_of(L'\\') + 1);
    std::vector<std::wstring> docs;
    int status = 0;
    for (int i = 0; i < 5 && status == 0; ++i) {
        docs.push_back(folder + L"turn" + std::to_wstring(i + 1) + L".pdf");
        // FALSE lets a copy left behind by a stopped run be overwritten. The name is in docs
        // before the copy is tried, so the deletion further down also covers a copy that failed
        // halfway.
        if (!CopyFileW(file.c_str(), docs.back().c_str(), FALSE)) status = 1;
    }
    // A cycle of four in turn, then one of five, and so on, so that both see
    // the machine alike; the median of each.
    const int cycles = 8 * std::max(3, c.rounds);
    double four = 0, five = 0;
    if (status == 0 && c.plugin.Configure(c.dpi, true)) {
        std::vector<std::wstring> firstFour(docs.begin(), docs.begin() + 4);
        std::vector<double> fours, fives;
        if (!Cycle(c, docs, 0, nullptr)) status = 1;  // each opened once, unmeasured
        for (int cycle = 0; cycle < cycles && status == 0; ++cycle) {
            // Steps through the document and wraps round: with 10 pages, cycles 0 to 3 use pages
            // 0, 7, 4 and 1. Both cycles of a pair use the same page, so its content weighs on
            // both alike.
            int page = (cycle * 7) % pages;
            if (!Cycle(c, firstFour, page, &fours) || !Cycle(c, docs, page, &fives)) status = 1;
        }
        four = Median(fours);
        five = Median(fives);
    } else {
        status = 1;
    }
    // The ordinary mode closes what was kept, so that the copies can go.
    win::UniqueLocal listing;
    c.plugin.Configure(c.dpi, false);
    c.plugin.List(c.evict, listing);
    for (const std::wstring& doc : docs) DeleteFileW(doc.c_str());
    // Tested only after the clean-up, so a failed run also restores the ordinary mode and deletes
    // its copies.
    if (status != 0) return status;
    printf("\n== documents in turn: five copies of %s (%.1f MB), one page of each in turn, fast=1 ==\n",
           name.c_str(), megabytes);
    printf("  a page, median of %d cycles of each, interleaved: four in turn %.2f ms, five in turn %.2f ms\n", cycles,
           four * 1e3, five * 1e3);
    c.targets.Add("five documents in turn / four in turn, a page", name, kNotMeasured, five / four, kInTurnLimit);
    fflush(stdout);
    return 0;
}

namespace {

// For each page: GetFileW alone, then GetFileInfoW + GetFileW; rounds
// interleaved; the medians summed over the pages.
bool RecordThenImage(BenchContext& c, const std::wstring& file, const std::vector<int>& pages, bool fast,
                     double* alone, double* pair) {
    if (!c.plugin.Configure(c.dpi, fast)) return false;
    win::UniqueLocal listing, image;
    if (c.plugin.List(file, listing) != 0) return false;
    // The records lie inside the listing block, so listing must outlive the loop. They are indexed
    // by page number, which takes the listing to hold one record a page, in page order.
    const auto* records = static_cast<const HostEntryW*>(listing.get());
    const int rounds = std::max(3, c.rounds);
    *alone = *pair = 0;
    for (int page : pages) {
        std::vector<double> a, p;
        for (int r = 0; r < rounds; ++r) {
            double t0 = Now();
            int rc = c.plugin.Extract(file, page, image);
            double t1 = Now();
            image.reset();
            HostEntryW record = {};
            int rcInfo = c.plugin.Describe(file, records[page].filename, record);
            int rcImage = c.plugin.Extract(file, page, image);
            double t2 = Now();
            image.reset();
            if (rc != 0 || rcInfo != 0 || rcImage != 0) return false;
            a.push_back(t1 - t0);
            p.push_back(t2 - t1);
        }
        *alone += Median(a);
        *pair += Median(p);
    }
    return true;
}

}  // namespace

int RunRecordThenImage(BenchContext& c, const std::wstring& file) {
    std::string name;
    double megabytes;
    if (!DescribeFile(file, name, megabytes)) {
        fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
        return 1;
    }
    PathDocument counted;
    if (!counted.Open(file)) return 1;
    const int pages = counted.pages();
    std::vector<int> many, few;
    // Spreads 20 picks evenly: 100 pages give 0, 5, 10 and so on up to 95, while 10 pages give
    // each page twice. The product is formed in long long so that it cannot overflow.
    for (int i = 0; i < 20; ++i) many.push_back(static_cast<int>(static_cast<long long>(i) * pages / 20));
    // Takes picks 0, 7 and 14, which are pages 0, 35 and 70 of a document of 100.
    for (int i = 0; i < 3; ++i) few.push_back(many[static_cast<size_t>(i) * 7]);
    double alone1 = 0, pair1 = 0, alone0 = 0, pair0 = 0;
    bool ok = RecordThenImage(c, file, many, true, &alone1, &pair1) &&
              RecordThenImage(c, file, few, false, &alone0, &pair0);
    c.plugin.Configure(c.dpi, false);
    if (!ok) {
        fprintf(stderr, "morvane-bench: %s: GetFileInfoW then GetFileW failed\n", name.c_str());
        return 1;
    }
    printf("\n== GetFileInfoW then GetFileW, against GetFileW alone: %s, %d pages (medians summed) ==\n",
           name.c_str(), pages);
    printf("  fast=1, %zu pages: GetFileW alone %.2f ms, GetFileInfoW + GetFileW %.2f ms (%.3f ms a page more)\n",
           many.size(), alone1 * 1e3, pair1 * 1e3, (pair1 - alone1) / many.size() * 1e3);
    printf("  fast=0, %zu pages: GetFileW alone %.2f ms, GetFileInfoW + GetFileW %.2f ms\n", few.size(), alone0 * 1e3,
           pair0 * 1e3);
    c.targets.Add("GetFileInfoW + GetFileW / GetFileW alone", name, pair0 / alone0, pair1 / alone1, kRecordLimit);
    fflush(stdout);
    return 0;
}

int RunFirstPage(BenchContext& c, const std::wstring& file, bool engine) {
    win::UniqueLocal image;
    double t0 = Now();
    bool ok;
    if (engine) {
        // Only the sign of TimeFileCopy's result is used; the copy's time is already covered by
        // t0.
        ok = TimeFileCopy(file) >= 0 && RenderFirstByPath(Utf8(file), 0, c.dpi, image);
    } else {
        // The comma expression restarts the clock once the settings are in place, so Configure is
        // left out of the time.
        ok = c.plugin.Configure(c.dpi, true) && (t0 = Now(), c.plugin.Extract(file, 0, image) == 0);
    }
    double t = Now() - t0;
    if (!ok) {
        fprintf(stderr, "morvane-bench: first page failed\n");
        return 1;
    }
    printf("FIRST|%s|%.3f\n", engine ? "engine" : "plugin", t * 1e3);
    // Fast mode keeps the document: the ordinary mode closes it again.
    if (!engine) {
        win::UniqueLocal listing;
        c.plugin.Configure(c.dpi, false);
        c.plugin.List(c.evict, listing);
    }
    return 0;
}
