// morvane-bench [--plugin PATH] [--plugin-dir DIR] [--rounds N] [--dpi N]
//               [--evict FILE] [--size FILE]... [--count FILE]... [--manual FILE]...
//               [--turns FILE] [--record FILE] [--first FILE --first-by plugin|engine]
//               [--requests FILE]... [--annots FILE]... [--annots-pages N] [--whole FILE]...
//               [--pace FILE]... [--pace-turns N] [--pace-whole FILE]... [--pace-gaps FILE]... [FILE...]
//
// In this one process: for each FILE, the plug-in (fast=0) against the engine
// with nothing kept open; for the --size files and the --count files, fast=0
// against fast=1 against the engine with the document kept open (the file-size
// and page-count axes), and the same for --manual files outside the axis;
// --turns: five copies of a document used in turn against four; --record:
// GetFileInfoW then GetFileW against GetFileW alone; --annots: annots=1 against
// annots=0 (at most N pages of each, all by default); --whole: every page by
// GetFileW (fast=1, kept) against the engine's loop kept open by path; --pace:
// a turn every 300 ms, ahead=0 against ahead=1 against the engine's render of
// the page (N turns each way and N jumps, 10 by default), --pace-whole also
// every page back to back with ahead=1; --pace-gaps: page n, a gap of 0 to
// 300 ms, then page n+1 or a page at random, ahead=0 against ahead=1 against
// the engine (N turns of each at each gap), and a host's own work with a page
// (written to a file, copied into a DIB section). --first measures only the
// first page of a document not yet open, once, for a cold-file run; --requests
// does each kind of request on the file in a stretch marked for a Wine server
// trace (bench/run.sh --requests counts the server requests in it). The
// plug-in is a private copy in DIR (default: the temporary folder), whose
// settings file the benchmark writes. Times are the best of N rounds. Ends
// with one "TARGET|..." line per target and case.
#include "engine/pdfium.h"
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_context.h"
#include "engine_work.h"
#include "annotations_cost.h"
#include "in_turn.h"
#include "kept_open.h"
#include "memory_watch.h"
#include "nothing_kept.h"
#include "pace.h"
#include "pace_gaps.h"
#include "private_plugin.h"
#include "request_counts.h"
#include "targets.h"
#include "whole_document.h"
#include "interface/module_file.h"

using namespace morvane;

namespace {

const char kUsage[] =
    "usage: morvane-bench [--plugin PATH] [--plugin-dir DIR] [--rounds N] [--dpi N]\n"
    "                     [--evict FILE] [--size FILE]... [--count FILE]... [--manual FILE]...\n"
    "                     [--turns FILE] [--record FILE] [--first FILE --first-by plugin|engine]\n"
    "                     [--requests FILE]... [--annots FILE]... [--annots-pages N] [--whole FILE]...\n"
    "                     [--pace FILE]... [--pace-turns N] [--pace-whole FILE]... [--pace-gaps FILE]...\n"
    "                     [FILE...]\n";

std::wstring FullPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(full) : path;
}

std::wstring Beside(const wchar_t* name) {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring self(exe, n);
    return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

std::wstring TempFolder(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    return std::wstring(temp, n) + name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The baselines drive the engine beside this program; the plug-in starts
    // its own copy, taken from its own folder.
    FPDF_InitLibrary();
    std::wstring plugin = Beside(kModuleFileName);
    std::wstring folder = TempFolder(L"morvane-bench-plugin");
    std::wstring evict, turns, record, first;
    bool firstByEngine = false;
    int rounds = 3;
    unsigned dpi = 300;
    int annotsPages = 0;
    int paceTurns = 10;
    std::vector<std::wstring> paced, pacedWhole, pacedGaps;
    std::vector<std::wstring> files, sizes, counts, manuals, requests, annotated, whole;
    for (int i = 1; i < argc; ++i) {
        std::wstring a = argv[i];
        bool more = i + 1 < argc;
        if (a == L"--plugin" && more) {
            plugin = argv[++i];
        } else if (a == L"--plugin-dir" && more) {
            folder = argv[++i];
        } else if (a == L"--rounds" && more) {
            rounds = std::max(1, _wtoi(argv[++i]));
        } else if (a == L"--dpi" && more) {
            dpi = static_cast<unsigned>(std::max(1, _wtoi(argv[++i])));
        } else if (a == L"--evict" && more) {
            evict = FullPath(argv[++i]);
        } else if (a == L"--size" && more) {
            sizes.push_back(FullPath(argv[++i]));
        } else if (a == L"--count" && more) {
            counts.push_back(FullPath(argv[++i]));
        } else if (a == L"--manual" && more) {
            manuals.push_back(FullPath(argv[++i]));
        } else if (a == L"--requests" && more) {
            requests.push_back(FullPath(argv[++i]));
        } else if (a == L"--turns" && more) {
            turns = FullPath(argv[++i]);
        } else if (a == L"--record" && more) {
            record = FullPath(argv[++i]);
        } else if (a == L"--annots" && more) {
            annotated.push_back(FullPath(argv[++i]));
        } else if (a == L"--whole" && more) {
            whole.push_back(FullPath(argv[++i]));
        } else if (a == L"--pace" && more) {
            paced.push_back(FullPath(argv[++i]));
        } else if (a == L"--pace-whole" && more) {
            pacedWhole.push_back(FullPath(argv[++i]));
        } else if (a == L"--pace-gaps" && more) {
            pacedGaps.push_back(FullPath(argv[++i]));
        } else if (a == L"--pace-turns" && more) {
            paceTurns = std::max(2, _wtoi(argv[++i]));
        } else if (a == L"--annots-pages" && more) {
            annotsPages = std::max(0, _wtoi(argv[++i]));
        } else if (a == L"--first" && more) {
            first = FullPath(argv[++i]);
        } else if (a == L"--first-by" && more) {
            firstByEngine = std::wstring(argv[++i]) == L"engine";
        } else if (a == L"--help" || a == L"-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (a.size() > 1 && a[0] == L'-' && a[1] == L'-') {
            fputs(kUsage, stderr);
            return 2;
        } else {
            files.push_back(FullPath(a));
        }
    }
    if (files.empty() && sizes.empty() && counts.empty() && manuals.empty() && turns.empty() && record.empty() &&
        first.empty() && requests.empty() && annotated.empty() &&
        whole.empty() && paced.empty() && pacedWhole.empty() && pacedGaps.empty()) {
        fputs(kUsage, stderr);
        return 2;
    }
    if (evict.empty() && !files.empty()) evict = files.front();
    if (evict.empty() && files.empty()) {
        fputs("morvane-bench: the axes need --evict FILE, a small document of their own\n", stderr);
        return 2;
    }

    PrivatePlugin loaded;  // loading it starts the engine, which this program then uses too
    if (!loaded.Load(FullPath(plugin), FullPath(folder)) || !loaded.Configure(dpi, false)) return 1;
    int status = 0;
    Targets targets;
    if (!first.empty()) {
        MemoryWatch watch;
        BenchContext context{loaded, dpi, rounds, watch, targets, evict};
        return RunFirstPage(context, first, firstByEngine);
    }
    {
        MemoryWatch watch;
        BenchContext context{loaded, dpi, rounds, watch, targets, evict};
        if (!files.empty())
            printf("== plug-in (fast=0) against the engine, nothing kept open (best of %d) ==\n", rounds);
        for (const std::wstring& f : files) status |= RunNothingKept(context, f);
        if (!sizes.empty()) status |= RunSizeAxis(context, sizes, true);
        if (!manuals.empty()) status |= RunSizeAxis(context, manuals, false);
        if (!counts.empty()) status |= RunPageCountAxis(context, counts);
        if (!record.empty()) status |= RunRecordThenImage(context, record);
        if (!turns.empty()) status |= RunDocumentsInTurn(context, turns);
        if (!requests.empty()) status |= RunServerRequests(context, requests);
        if (!annotated.empty())
            printf("== annots=1 against annots=0: annotations and form fields drawn (best of %d) ==\n", rounds);
        for (const std::wstring& f : annotated) status |= RunAnnotationsCost(context, f, annotsPages);
        if (!whole.empty())
            printf("== whole document, fast=1: GetFileW of every page against the engine's loop kept open by path ==\n");
        for (const std::wstring& f : whole) status |= RunWholeDocument(context, f);
        if (!paced.empty() || !pacedWhole.empty())
            printf("== a reader's pace: a turn every 300 ms, fast=1, ahead=0 against ahead=1 against the engine ==\n");
        for (const std::wstring& f : paced) status |= RunPace(context, f, paceTurns, false);
        for (const std::wstring& f : pacedWhole) status |= RunPace(context, f, paceTurns, true);
        if (!pacedGaps.empty())
            printf("== the quiet time: a gap between two requests, fast=1, ahead=0 against ahead=1 against the"
                   " engine ==\n");
        for (const std::wstring& f : pacedGaps) status |= RunPaceGaps(context, f, paceTurns);
    }
    printf("peak working set of the whole run: %.1f MB\n", static_cast<double>(PeakWorkingSet()) / 1048576.0);
    targets.Print();
    return status;
}
