#include "pace.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "clock.h"
#include "engine_work.h"

using namespace morvane;

namespace {

constexpr double kPaceSeconds = 0.300;
constexpr double kTurnLimit = 0.10;   // the wait of a turn drawn ahead / the engine's render
constexpr double kJumpLimit = 1.05 * 1.05;  // a jump with ahead=1 / the engine's render: 1.05 x the page turn's limit
constexpr double kWholeLimit = 1.05;  // every page back to back, ahead=1 / the engine's loop

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

size_t Committed() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters))
        return 0;
    return std::max<size_t>(counters.PagefileUsage, counters.PrivateUsage);
}

const char* Verdict(double value, double limit) { return value <= limit ? "MET" : "NOT MET"; }

DWORD WINAPI WaitFor(void* event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    return 0;
}

// What one running thread adds to the commit charge in this process. The
// plug-in's worker is one: under Wine a thread that has started has about 1
// MB of its stack resident whatever its size, which the counter tells as
// committed; on Windows a thread that waits has a few pages of it.
double RunningThreadBytes() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) return 0;
    const double before = static_cast<double>(Committed());
    HANDLE thread = CreateThread(nullptr, 0, WaitFor, event, 0, nullptr);
    Sleep(50);
    const double running = static_cast<double>(Committed());
    SetEvent(event);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(event);
    return thread ? running - before : 0;
}

// A figure is the median of the turns' own ratios, each turn's wait over the
// engine's render of the same page in the same turn: pages of one document
// differ, and a pass of a few pages at random would otherwise compare the
// waits of one set of pages with the renders of another.
struct Pass {
    std::vector<double> wait, engine, ratio;
    void Add(double w, double e) {
        wait.push_back(w);
        engine.push_back(e);
        ratio.push_back(e > 0 ? w / e : 0);
    }
    double Ratio() const { return Median(ratio); }
};

// The pages of each kind of turn: forwards from the start, backwards from
// the end (turns pages at most, the first of them not a turn), and turns
// jumps to pages at random (never next to the page before).
std::vector<int> Pages(const char* kind, int count, int turns) {
    std::vector<int> pages;
    const int n = std::min(turns + 1, count);
    if (kind[0] == 'f') {
        for (int i = 0; i < n; ++i) pages.push_back(i);
    } else if (kind[0] == 'b') {
        for (int i = 0; i < n; ++i) pages.push_back(count - 1 - i);
    } else {
        std::mt19937 random(7);
        int last = -10;
        for (int i = 0; i < turns; ++i) {
            int page;
            do page = static_cast<int>(random() % count);
            while (count > 3 && std::abs(page - last) < 2);
            pages.push_back(page);
            last = page;
        }
    }
    return pages;
}

}  // namespace

bool StartPacedPass(BenchContext& c, const std::wstring& file, const std::string& name, bool ahead) {
    if (!c.plugin.Configure(c.dpi, true, false, ahead)) {
        fprintf(stderr, "morvane-bench: %s: writing the settings file failed\n", name.c_str());
        return false;
    }
    win::UniqueLocal listing;
    if (c.plugin.List(file, listing) != 0) {
        fprintf(stderr, "morvane-bench: %s: GetArchiveInfoW failed\n", name.c_str());
        return false;
    }
    return true;
}

int RunPace(BenchContext& c, const std::wstring& file, int turns, bool whole) {
    std::string name;
    double megabytes;
    PathDocument byPath;
    if (!OpenForBench(file, name, megabytes, byPath)) return 1;
    const int count = byPath.pages();
    win::UniqueLocal image;
    static const char* const kKinds[] = {"forwards", "backwards", "jumps"};
    Pass passes[2][3];
    size_t committed[2] = {};
    size_t imageBytes = 0;
    // The pages turned to, the latest first. With ahead=0 the pages the
    // worker would have drawn ahead are asked for too, after the timed turns,
    // so that the engine has read the same pages in both and the memory
    // compared is the image held and the worker's own.
    int served[3] = {-1, -1, -1};
    std::vector<int> drawnAhead;
    for (int ahead = 0; ahead < 2; ++ahead) {
        if (!StartPacedPass(c, file, name, ahead == 1)) return 1;
        for (int k = 0; k < 3; ++k) {
            Pass& pass = passes[ahead][k];
            // The first page of each kind starts it: not a turn.
            std::vector<int> pages = Pages(kKinds[k], count, turns);
            double next = Now();
            for (size_t i = 0; i < pages.size(); ++i) {
                while (Now() < next) Sleep(1);
                next += kPaceSeconds;
                // The engine first: the worker of the plug-in has long been quiet (the
                // two share one engine in this process, which takes one thread at a time).
                double t0 = Now();
                if (!RenderIntoImage(byPath.get(), pages[i], c.dpi, image)) return 1;
                const double engine = Now() - t0;
                image.reset();
                t0 = Now();
                if (c.plugin.Extract(file, pages[i], image) != 0) return 1;
                const double wait = Now() - t0;
                imageBytes = std::max<size_t>(imageBytes, LocalSize(image.get()));
                image.reset();
                served[2] = served[1];
                served[1] = served[0];
                served[0] = pages[i];
                const bool back = served[2] >= 0 && served[2] > served[1] && served[1] > served[0];
                const int guess = back ? pages[i] - 1 : pages[i] + 1;
                if (ahead == 0 && guess >= 0 && guess < count) drawnAhead.push_back(guess);
                if (i == 0 && k < 2) continue;
                pass.Add(wait, engine);
            }
        }
        for (int page : drawnAhead) {
            if (c.plugin.Extract(file, page, image) != 0) return 1;
            image.reset();
        }
        drawnAhead.clear();
        Sleep(static_cast<DWORD>(kPaceSeconds * 1000));
        committed[ahead] = Committed();
    }
    for (int k = 0; k < 3; ++k) {
        const Pass& before = passes[0][k];
        const Pass& after = passes[1][k];
        const double limit = k < 2 ? kTurnLimit : kJumpLimit;
        printf("%s: %d pages, %.1f MB: %s, a turn every 300 ms: wait %.2f ms (ahead=0) %.2f ms (ahead=1), engine"
               " %.2f ms: ratio %.3f -> %.3f (limit %.2f) %s\n",
               name.c_str(), count, megabytes, kKinds[k], Median(before.wait) * 1e3, Median(after.wait) * 1e3,
               Median(after.engine) * 1e3, before.Ratio(), after.Ratio(), limit, Verdict(after.Ratio(), limit));
        c.targets.Add(std::string("pace: wait per turn / engine's render (") + kKinds[k] + ")", name,
                      before.Ratio(), after.Ratio(), limit);
    }
    // Read while the worker still runs (it ends a second after its last page):
    // its thread is counted, measured apart, and a quarter of a megabyte for
    // the heap's own growth.
    const double extra = static_cast<double>(committed[1]) - static_cast<double>(committed[0]);
    const double thread = RunningThreadBytes();
    const double memoryLimit = static_cast<double>(imageBytes) + thread + 262144.0;
    printf("%s: committed memory with ahead=1 %+.1f MB against ahead=0 with the same pages drawn (one page image:"
           " %.1f MB; the worker's thread, as a running thread costs here: %.1f MB) %s\n",
           name.c_str(), extra / 1048576.0, static_cast<double>(imageBytes) / 1048576.0, thread / 1048576.0,
           Verdict(extra, memoryLimit));
    c.targets.Add("pace: committed memory more with ahead=1, MB (limit one image + a running thread + 0.25 MB)", name,
                  kNotMeasured, extra / 1048576.0, memoryLimit / 1048576.0);
    if (whole) {
        // Back to back: every page, ahead=1 against the engine's loop, interleaved.
        std::vector<double> plugin, engine;
        for (int r = 0; r < std::max(3, c.rounds); ++r) {
            double t0 = Now();
            for (int i = 0; i < count; ++i) {
                if (c.plugin.Extract(file, i, image) != 0) return 1;
                image.reset();
            }
            plugin.push_back(Now() - t0);
            Sleep(static_cast<DWORD>(kPaceSeconds * 1000));  // the worker's page done before the engine's own
            t0 = Now();
            for (int i = 0; i < count; ++i) {
                if (!RenderIntoImage(byPath.get(), i, c.dpi, image)) return 1;
                image.reset();
            }
            engine.push_back(Now() - t0);
        }
        const double ratio = Median(plugin) / Median(engine);
        printf("%s: every page back to back with ahead=1: %.1f ms, the engine's loop %.1f ms: ratio %.3f (limit %.2f)"
               " %s\n",
               name.c_str(), Median(plugin) * 1e3, Median(engine) * 1e3, ratio, kWholeLimit,
               Verdict(ratio, kWholeLimit));
        c.targets.Add("pace: every page back to back with ahead=1 / engine's loop", name, kNotMeasured, ratio,
                      kWholeLimit);
    }
    c.plugin.Configure(c.dpi, false);
    fflush(stdout);
    return 0;
}
