#include "request_counts.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "engine_work.h"
#include "kept_open.h"
#include "server_marks.h"

using namespace morvane;

namespace {

constexpr int kRepeats = 3;  // stretches of the operations that need a fresh start each

struct Run {
    BenchContext& c;
    std::string name;
    std::wstring file;
    bool ok = true;

    // For a file named doc this gives, for example, "page turn|doc|fast=1".
    std::string Label(const char* kind, const char* who) const { return std::string(kind) + "|" + name + "|" + who; }
    // Only the first failure for a file is reported; ok then stays false, and the remaining
    // requests still run.
    void Check(bool good, const char* what) {
        if (!good && ok) fprintf(stderr, "morvane-bench: %s: %s failed\n", name.c_str(), what);
        ok = ok && good;
    }
    // The cache emptied (the small document listed), with the settings file
    // read by that listing if it had just been written: the next request on
    // the file meets the plug-in as a host that works on another document does.
    void Evict() {
        win::UniqueLocal listing;
        Check(c.plugin.List(c.evict, listing) == 0, "listing the small document");
    }
    // Nothing kept open (a request in the ordinary mode closes every kept
    // document), then fast mode again with the small document listed.
    void StartFresh(bool fast) {
        Check(c.plugin.Configure(c.dpi, false), "writing the settings");
        Evict();
        if (fast) {
            Check(c.plugin.Configure(c.dpi, true), "writing the settings");
            Evict();
        }
    }
};

void PageTurns(Run& r, const std::vector<int>& pages) {
    win::UniqueLocal listing, image;
    for (bool fast : {true, false}) {
        r.StartFresh(fast);
        r.Check(r.c.plugin.List(r.file, listing) == 0, "GetArchiveInfoW");
        listing.reset();
        // fast=0 works a whole copy per page: three pages tell its count.
        const size_t n = fast ? pages.size() : std::min<size_t>(3, pages.size());
        for (size_t i = 0; i < n; ++i) r.Check(r.c.plugin.Extract(r.file, pages[i], image) == 0, "GetFileW");
        {
            MarkedStretch stretch(r.Label("page turn", fast ? "fast=1" : "fast=0"), static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                r.Check(r.c.plugin.Extract(r.file, pages[i], image) == 0, "GetFileW");
                image.reset();
            }
        }
        if (fast) {
            // A page asked for two seconds or more after the one before: the
            // kept document's file is known by its own handle again, as its
            // path alone cannot tell whether a drive or folder on it now leads
            // to another file of the same size and times.
            for (size_t i = 0; i < std::min<size_t>(3, n); ++i) {
                Sleep(2100);
                MarkedStretch stretch(r.Label("page turn, 2 s on", "fast=1"), 1);
                r.Check(r.c.plugin.Extract(r.file, pages[i], image) == 0, "GetFileW");
                image.reset();
            }
        }
        const HostEntryW* records = nullptr;
        r.Check(r.c.plugin.List(r.file, listing) == 0, "GetArchiveInfoW");
        if (!listing) continue;
        records = static_cast<const HostEntryW*>(listing.get());
        MarkedStretch stretch(r.Label("record + image", fast ? "fast=1" : "fast=0"), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            HostEntryW record = {};
            r.Check(r.c.plugin.Describe(r.file, records[pages[i]].filename, record) == 0, "GetFileInfoW");
            r.Check(r.c.plugin.Extract(r.file, pages[i], image) == 0, "GetFileW");
            image.reset();
        }
    }
    PathDocument byPath;
    r.Check(byPath.Open(r.file), "the engine's open");
    if (!byPath.get()) return;
    for (int page : pages) r.Check(RenderIntoImage(byPath.get(), page, r.c.dpi, image), "the engine's render"), image.reset();
    MarkedStretch stretch(r.Label("page turn", "engine"), static_cast<int>(pages.size()));
    for (int page : pages) {
        r.Check(RenderIntoImage(byPath.get(), page, r.c.dpi, image), "the engine's render");
        image.reset();
    }
}

void NotYetOpen(Run& r, const std::unique_ptr<unsigned char[]>& head) {
    win::UniqueLocal listing, image;
    for (bool fast : {true, false}) {
        const char* who = fast ? "fast=1" : "fast=0";
        // Every repeat needs its own StartFresh, as the request in the stretch leaves the document
        // cached or open. Three kinds, two modes and three repeats make 18 stretches for the
        // plug-in.
        for (int i = 0; i < kRepeats; ++i) {
            r.StartFresh(fast);
            MarkedStretch stretch(r.Label("open", who), 1);
            r.Check(r.c.plugin.IsSupported(r.file, head.get()), "IsSupportedW");
            r.Check(r.c.plugin.List(r.file, listing) == 0, "GetArchiveInfoW");
            listing.reset();
        }
        for (int i = 0; i < kRepeats; ++i) {
            r.StartFresh(fast);
            MarkedStretch stretch(r.Label("listing, not yet open", who), 1);
            r.Check(r.c.plugin.List(r.file, listing) == 0, "GetArchiveInfoW");
            listing.reset();
        }
        for (int i = 0; i < kRepeats; ++i) {
            r.StartFresh(fast);
            MarkedStretch stretch(r.Label("first page, not yet open", who), 1);
            r.Check(r.c.plugin.Extract(r.file, 0, image) == 0, "GetFileW");
            image.reset();
        }
    }
    // Back to the ordinary mode, so the plug-in keeps no document open while the engine's
    // stretches run.
    r.StartFresh(false);
    for (int i = 0; i < kRepeats; ++i) {
        MarkedStretch stretch(r.Label("listing, not yet open", "engine"), 1);
        // The copy belongs to the engine's side because the plug-in, too, works on a copy of the
        // file.
        r.Check(TimeFileCopy(r.file) >= 0, "the file copy");
        PathDocument walked;
        r.Check(walked.Open(r.file), "the engine's open");
        if (walked.get()) WalkSizes(walked.get(), r.c.dpi);
    }
    for (int i = 0; i < kRepeats; ++i) {
        MarkedStretch stretch(r.Label("first page, not yet open", "engine"), 1);
        r.Check(TimeFileCopy(r.file) >= 0, "the file copy");
        r.Check(RenderFirstByPath(Utf8(r.file), 0, r.c.dpi, image), "the engine's first page");
        image.reset();
    }
}

}  // namespace

int RunServerRequests(BenchContext& c, const std::vector<std::wstring>& files) {
    PrepareMarks();
    printf("\n== server requests: marked stretches for the server trace ==\n");
    int status = 0;
    for (const std::wstring& file : files) {
        Run r{c, "", file};
        double megabytes = 0;
        if (!DescribeFile(file, r.name, megabytes)) {
            fprintf(stderr, "morvane-bench: no such file %s\n", Utf8(file).c_str());
            return 1;
        }
        // Read here, ahead of the stretches, so that the "open" stretch holds only the plug-in's
        // own requests and not the reading of the head.
        auto head = ReadHead(file);
        PathDocument counted;
        if (!head || !counted.Open(file)) {
            fprintf(stderr, "morvane-bench: %s cannot be read\n", r.name.c_str());
            return 1;
        }
        PageTurns(r, TurnPages(counted.pages()));
        NotYetOpen(r, head);
        // Leaves the plug-in in the ordinary mode with the small document listed, whichever mode
        // the tests ended in.
        r.StartFresh(false);
        printf("  %s: %s\n", r.name.c_str(), r.ok ? "done" : "FAILED");
        fflush(stdout);
        // A failed request marks the whole run but lets the next file go ahead, unlike an
        // unreadable file above, which ends it at once.
        if (!r.ok) status = 1;
    }
    return status;
}
