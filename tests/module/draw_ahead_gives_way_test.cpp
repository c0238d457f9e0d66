// Draw ahead giving way: while the worker draws a page the engine takes long
// over, a request of the host for another page, or for the listing, is served
// without waiting for that page; one for the very page being drawn waits for
// it and is handed it; a drawing that gave way is drawn again after the
// quiet. Every image is the one the ordinary mode gives.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

using testenv::Fixture;
using testenv::TakeLocal;

constexpr unsigned kDpi = 100;
// Past the module's quiet time (40 ms) after the host's last request: the
// worker is drawing the next page.
constexpr DWORD kIntoTheDrawingMs = 80;
constexpr int kSlowPage = 1;  // slow/image_page.pdf: pages 0, 2 and 3 are small
constexpr int kAttempts = 3;

void UseSettings(int fast, int ahead, int annots) {
    std::string text = "[UserSetting]\r\ndpi=" + std::to_string(kDpi) + "\r\nfast=" + std::to_string(fast) +
                       "\r\nahead=" + std::to_string(ahead) + "\r\nannots=" + std::to_string(annots) + "\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class DrawAheadGivesWay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override { CloseKept(); }

    // The next request in the ordinary mode closes what was kept.
    static void CloseKept() {
        UseSettings(0, 0, 0);
        Listed(Fixture(L"one_page.pdf"));
    }

    static bool Listed(const std::wstring& path) {
        HLOCAL listing = nullptr;
        if (api.GetArchiveInfoW(path.c_str(), 0, 0, &listing) != 0) return false;
        LocalFree(listing);
        return true;
    }

    // The image of one page as the host gets it, and how long the host waited for it.
    static std::string Page(const std::wstring& path, int page, double* waitedMs = nullptr) {
        HLOCAL image = nullptr;
        const auto start = std::chrono::steady_clock::now();
        const int rc = api.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        if (waitedMs) *waitedMs = MsSince(start);
        return rc == 0 ? TakeLocal(image) : "rc " + std::to_string(rc);
    }

    enum Asked { kAnotherPage, kListing, kThatPage };

    // Page 0 served with ahead=1, then, while the worker draws the slow page,
    // what the row asks. Every image must be the ordinary one; the timing,
    // what it came to: empty when as it should be, else what went amiss.
    static std::string Turn(const std::wstring& path, int annots, Asked asked, const std::string* ordinary,
                            double slowMs) {
        UseSettings(1, 1, annots);
        std::string missed;
        EXPECT_TRUE(Listed(path));
        EXPECT_EQ(Page(path, 0), ordinary[0]);  // the worker draws the slow page next
        // The page being drawn is asked for when half of it is drawn: the host
        // waits for the rest only.
        Sleep(kIntoTheDrawingMs + (asked == kThatPage ? static_cast<DWORD>(slowMs / 2) : 0));
        double waitedMs = 0;
        char text[160];
        switch (asked) {
        case kAnotherPage:
            EXPECT_EQ(Page(path, 2, &waitedMs), ordinary[2]);
            if (waitedMs >= slowMs / 2) missed = "waited for the page being drawn";
            break;
        case kListing: {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(Listed(path));
            waitedMs = MsSince(start);
            if (waitedMs >= slowMs / 2) missed = "waited for the page being drawn";
            // Drawn to its end after the quiet, and handed over.
            Sleep(static_cast<DWORD>(3 * slowMs) + 200);
            double handedMs = 0;
            EXPECT_EQ(Page(path, kSlowPage, &handedMs), ordinary[kSlowPage]);
            if (handedMs >= slowMs / 2 && missed.empty()) missed = "the page was not drawn again after the quiet";
            printf("  then the page handed over in %.1f ms\n", handedMs);
            break;
        }
        case kThatPage:
            EXPECT_EQ(Page(path, kSlowPage, &waitedMs), ordinary[kSlowPage]);
            if (waitedMs >= slowMs * 0.8) missed = "drawn again instead of handed over";
            break;
        }
        printf("  the host waited %.1f ms\n", waitedMs);
        CloseKept();
        Sleep(100);
        if (!missed.empty()) {
            snprintf(text, sizeof text, " (waited %.0f ms, the page drawn in %.0f ms)", waitedMs, slowMs);
            missed += text;
        }
        return missed;
    }

    static PluginApi api;
};
PluginApi DrawAheadGivesWay::api;

TEST_F(DrawAheadGivesWay, ARequestForAnotherPageDoesNotWaitForThePageBeingDrawn) {
    const std::wstring path = Fixture(L"slow\\image_page.pdf");
    const struct Row {
        const char* what;
        int annots;
        Asked asked;
    } rows[] = {{"another page", 0, kAnotherPage},
                {"another page, annotations drawn", 1, kAnotherPage},
                {"the listing, then the page drawn again after the quiet", 0, kListing},
                {"the page being drawn", 0, kThatPage},
                {"the page being drawn, annotations drawn", 1, kThatPage}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The ordinary images, and the slow page's drawing as the host waits for it (the least of three).
        UseSettings(0, 0, row.annots);
        std::string ordinary[4];
        for (int page = 0; page < 4; ++page) ordinary[page] = Page(path, page);
        double slowMs = 1e9;
        for (int i = 0; i < 3; ++i) {
            double ms = 0;
            EXPECT_EQ(Page(path, kSlowPage, &ms), ordinary[kSlowPage]);
            slowMs = std::min(slowMs, ms);
        }
        printf("%s: the slow page drawn in %.0f ms\n", row.what, slowMs);
        // Long enough that a request which waited for its rest would show it.
        ASSERT_GT(slowMs, 2.0 * kIntoTheDrawingMs) << "the slow page is drawn too fast to tell";

        // A turn whose timing missed (the machine busy, the worker late) is
        // taken again, up to three times; a fault misses every time.
        std::string missed;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            missed = Turn(path, row.annots, row.asked, ordinary, slowMs);
            if (missed.empty()) break;
            printf("  missed: %s\n", missed.c_str());
        }
        EXPECT_EQ(missed, "") << "in " << kAttempts << " turns";
        CloseKept();
        Sleep(100);
    }
}

// A host killed while the worker draws: the system deletes the kept copy with
// the process, also in a temporary folder whose name no ANSI code page holds.
constexpr wchar_t kChildTemp[] = L"MORVANE_AHEAD_CHILD_TEMP";
constexpr int kChildDied = 77;

TEST(DrawAheadChild, DiesWhileTheWorkerDraws) {
    std::wstring temp;
    if (!testenv::TakeTempFolderFrom(kChildTemp, &temp)) GTEST_SKIP() << "run by AKilledHostLeavesNoCopy";
    PluginApi api;
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=100\r\nfast=1\r\nahead=1\r\n"));
    HLOCAL image = nullptr;
    const std::wstring path = Fixture(L"slow\\image_page.pdf");
    ASSERT_EQ(api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
    LocalFree(image);
    Sleep(kIntoTheDrawingMs);  // the slow page being drawn
    ASSERT_EQ(testenv::FilesIn(temp + L"\\morvane").size(), 1u);
    TerminateProcess(GetCurrentProcess(), kChildDied);
}

TEST(DrawAheadKilled, AHostKilledWhileTheWorkerDrawsLeavesNoCopy) {
    testenv::ScratchDir shared;
    const std::wstring temp = shared / L"\u4e00\u6642 \u00fc\u20ac \u2603";
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    SetEnvironmentVariableW(kChildTemp, temp.c_str());
    testenv::ChildProgram child = testenv::StartThisProgram(L"DrawAheadChild.*");
    SetEnvironmentVariableW(kChildTemp, nullptr);
    ASSERT_TRUE(child.process);
    ASSERT_EQ(testenv::FinishChild(child), static_cast<DWORD>(kChildDied));
    const std::vector<std::wstring> left = testenv::FilesLeftIn(temp + L"\\morvane");
    EXPECT_TRUE(left.empty()) << testenv::Narrow(left.empty() ? L"" : left[0]);
}

}  // namespace
