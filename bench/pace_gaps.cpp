#include "pace_gaps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "clock.h"
#include "pace.h"
#include "engine_work.h"

using namespace morvane;

namespace {

constexpr int kGapsMs[] = {0, 5, 10, 20, 30, 35, 45, 50, 60, 80, 100, 300};
constexpr int kGaps = sizeof kGapsMs / sizeof kGapsMs[0];
// Before each turn: long enough for the worker's page (begun 40 ms after the
// last request, a few tens of ms to draw at most) to be done before the
// engine's render, short of the second after which the worker ends itself.
constexpr DWORD kRestMs = 200;

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t half = v.size() / 2;
    return v.size() % 2 ? v[half] : (v[half - 1] + v[half]) / 2;
}

double Highest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// The turns of one kind at one gap with one setting: each wait, the engine's
// render of the same page in the same turn, and the two's ratio; for a jump
// also the wait past that render over the engine's render of the page after
// the first (the page drawn ahead, the wrong one: what a jump can meet).
struct Series {
    std::vector<double> wait, engine, ratio, past;
    void Add(double w, double e, double drawnAhead) {
        wait.push_back(w);
        engine.push_back(e);
        ratio.push_back(e > 0 ? w / e : 0);
        if (drawnAhead > 0) past.push_back((w - e) / drawnAhead);
    }
};

// Until Now() reaches until: asleep while more than 6 ms are left (a Sleep(1)
// can take a few), then on the clock.
void WaitUntil(double until) {
    for (double left = until - Now(); left > 0; left = until - Now())
        if (left > 0.006) Sleep(1);
}

class DibSection {
public:
    explicit DibSection(HBITMAP bitmap) : bitmap_(bitmap) {}
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;
    ~DibSection() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    HBITMAP get() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// A BMP image in a block of local memory, as a host reads it: the length its
// file header states, its info header and its pixel rows.
struct BmpView {
    const unsigned char* bytes = nullptr;
    DWORD length = 0;
    const BITMAPINFO* info = nullptr;
    const unsigned char* pixels = nullptr;
    size_t pixelBytes = 0;
};

// False when the block does not hold a whole 24-bit BMP image.
bool ViewImage(HLOCAL block, BmpView& view) {
    const size_t size = LocalSize(block);
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    if (!bytes || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    memcpy(&file, bytes, sizeof file);
    memcpy(&header, bytes + sizeof file, sizeof header);
    if (file.bfType != 0x4D42 || file.bfSize > size || file.bfOffBits > file.bfSize || header.biBitCount != 24 ||
        header.biWidth <= 0 || header.biHeight == 0)
        return false;
    const size_t stride = (static_cast<size_t>(header.biWidth) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t rows = static_cast<size_t>(std::abs(static_cast<long long>(header.biHeight)));
    if (rows > (file.bfSize - file.bfOffBits) / stride) return false;
    view.bytes = bytes;
    view.length = file.bfSize;
    view.info = reinterpret_cast<const BITMAPINFO*>(bytes + sizeof file);
    view.pixels = bytes + file.bfOffBits;
    view.pixelBytes = stride * rows;
    return true;
}

// What a host does with a page before it asks for the next, timed in
// seconds: the whole image written to a new file (as morvane-host's extract
// writes it; the file deleted again untimed), and the image copied into a
// DIB section of its own (CreateDIBSection + memcpy of the pixel rows).
bool TimeHostWork(const BmpView& bmp, const std::wstring& target, double& write, double& copy) {
    DeleteFileW(target.c_str());
    double t0 = Now();
    win::UniqueFile file(
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return false;
    DWORD done = 0;
    while (done < bmp.length) {
        DWORD n = 0;
        if (!WriteFile(file.get(), bmp.bytes + done, bmp.length - done, &n, nullptr) || n == 0) break;
        done += n;
    }
    const bool closed = CloseHandle(file.release()) != FALSE;
    write = Now() - t0;
    DeleteFileW(target.c_str());
    if (done < bmp.length || !closed) return false;
    t0 = Now();
    void* bits = nullptr;
    DibSection dib(CreateDIBSection(nullptr, bmp.info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib.get() || !bits) return false;
    memcpy(bits, bmp.pixels, bmp.pixelBytes);
    copy = Now() - t0;
    return true;
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t temp[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    return (n > 0 && n < MAX_PATH ? std::wstring(temp, n) : std::wstring()) + name;
}

}  // namespace

int RunPaceGaps(BenchContext& c, const std::wstring& file, int turns) {
    std::string name;
    double megabytes;
    PathDocument byPath;
    if (!OpenForBench(file, name, megabytes, byPath)) return 1;
    const int count = byPath.pages();
    if (count < 4) {
        fprintf(stderr, "morvane-bench: %s: the gaps need a document of four pages or more\n", name.c_str());
        return 1;
    }
    Series next[kGaps][2], jump[kGaps][2];
    std::mt19937 random(11);
    int page = 0;          // the first page of the next turn: the one after the page before
    double overshoot = 0;  // the most a gap went past the one asked for
    win::UniqueLocal first, image;
    for (int g = 0; g < kGaps; ++g) {
        const double gap = kGapsMs[g] / 1000.0;
        for (int ahead = 0; ahead < 2; ++ahead) {
            if (!StartPacedPass(c, file, name, ahead == 1)) return 1;
            // The first turn after the switch is not counted; then the turns
            // to the next page, then the jumps.
            for (int t = -1; t < 2 * turns; ++t) {
                const bool jumps = t >= turns;
                const int from = page + 1 < count ? page : 0;
                int to = from + 1;
                if (jumps) {
                    do to = static_cast<int>(random() % count);
                    while (std::abs(to - from) < 2);
                }
                Sleep(kRestMs);
                // The engine while the worker of the plug-in is idle: the two
                // share one engine in this process, which takes one thread at a time.
                double t0 = Now();
                if (!RenderIntoImage(byPath.get(), to, c.dpi, image)) return 1;
                const double engine = Now() - t0;
                image.reset();
                double drawnAhead = 0;
                if (jumps) {
                    t0 = Now();
                    if (!RenderIntoImage(byPath.get(), from + 1, c.dpi, image)) return 1;
                    drawnAhead = Now() - t0;
                    image.reset();
                }
                if (c.plugin.Extract(file, from, first) != 0) return 1;
                const double end = Now();
                WaitUntil(end + gap);
                t0 = Now();
                if (c.plugin.Extract(file, to, image) != 0) return 1;
                const double wait = Now() - t0;
                first.reset();
                image.reset();
                overshoot = std::max(overshoot, t0 - end - gap);
                page = to + 1;
                if (t >= 0) (jumps ? jump : next)[g][ahead].Add(wait, engine, drawnAhead);
            }
        }
    }
    // A host's own work with a page, on pages spread through the document.
    std::vector<double> writes, copies;
    size_t imageBytes = 0;
    const std::wstring target = TempFile(L"morvane-bench-page.bmp");
    if (!c.plugin.Configure(c.dpi, true)) return 1;
    for (int t = 0; t < turns; ++t) {
        if (c.plugin.Extract(file, static_cast<int>(static_cast<long long>(t) * count / turns), image) != 0) return 1;
        BmpView bmp;
        double write = 0, copy = 0;
        if (!ViewImage(image.get(), bmp) || !TimeHostWork(bmp, target, write, copy)) {
            fprintf(stderr, "morvane-bench: %s: a host's work with the image failed\n", name.c_str());
            return 1;
        }
        imageBytes = std::max<size_t>(imageBytes, bmp.length);
        writes.push_back(write);
        copies.push_back(copy);
        image.reset();
    }

    printf("%s: %d pages, %.1f MB: page n, a gap, then page n+1 (next) or a page at random (jump), %d turns of each"
           " at each gap; wait in ms, ratio = wait / the engine's render of that page in that turn (median of the"
           " turns), worst = the longest wait with ahead=1 (the highest ratio of a turn)\n",
           name.c_str(), count, megabytes, turns);
    printf("   gap | next:  ahead=0 ahead=1  engine ratio 0 -> 1          worst | jump:  ahead=0 ahead=1  engine"
           " ratio 0 -> 1          worst\n");
    double longest[2] = {}, highest[2] = {}, past[2] = {};
    int pastGap[2] = {};
    for (int g = 0; g < kGaps; ++g) {
        for (int ahead = 0; ahead < 2; ++ahead) {
            const double most = Highest(jump[g][ahead].past);
            if (most > past[ahead]) {
                past[ahead] = most;
                pastGap[ahead] = kGapsMs[g];
            }
        }
        printf("%3d ms ", kGapsMs[g]);
        for (const Series* s : {next[g], jump[g]}) {
            printf("|      %7.2f %7.2f %7.2f %.3f -> %.3f %6.2f (%.2f) ", Median(s[0].wait) * 1e3,
                   Median(s[1].wait) * 1e3, Median(s[1].engine) * 1e3, Median(s[0].ratio), Median(s[1].ratio),
                   Highest(s[1].wait) * 1e3, Highest(s[1].ratio));
            for (int ahead = 0; ahead < 2; ++ahead) {
                longest[ahead] = std::max(longest[ahead], Highest(s[ahead].wait));
                highest[ahead] = std::max(highest[ahead], Highest(s[ahead].ratio));
            }
        }
        printf("\n");
    }
    printf("%s: at any gap, the longest wait %.2f ms (ahead=0) %.2f ms (ahead=1), the highest ratio of a turn %.2f"
           " (ahead=0) %.2f (ahead=1); the gaps kept at most %.2f ms past the one asked\n",
           name.c_str(), longest[0] * 1e3, longest[1] * 1e3, highest[0], highest[1], overshoot * 1e3);
    printf("%s: a jump's wait past the engine's render of its own page, at most %.2f (ahead=0, gap %d ms) %.2f"
           " (ahead=1, gap %d ms) x the engine's render of the page drawn ahead\n",
           name.c_str(), past[0], pastGap[0], past[1], pastGap[1]);
    printf("%s: a host's work with a page (%.1f MB) before it asks for the next, median of %d pages: written to a"
           " file %.2f ms (CreateFileW, WriteFile, CloseHandle; longest %.2f), copied into a DIB section %.2f ms"
           " (CreateDIBSection + memcpy; longest %.2f)\n",
           name.c_str(), static_cast<double>(imageBytes) / 1048576.0, turns, Median(writes) * 1e3,
           Highest(writes) * 1e3, Median(copies) * 1e3, Highest(copies) * 1e3);
    c.plugin.Configure(c.dpi, false);
    fflush(stdout);
    return 0;
}
