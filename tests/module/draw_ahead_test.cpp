// Draw ahead (ahead=1 with fast=1): a host turning pages at a reader's pace
// gets, page for page, the images the ordinary mode gives, in every order;
// a change to the file or the settings between two turns shows at the next
// page; host threads turning pages of two documents at once get the same.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

using testenv::TakeLocal;

using testenv::Fixture;

// Longer than the module's quiet time and the drawing of a small page, so
// the worker has drawn the next page before the host asks for it.
constexpr DWORD kReaderPauseMs = 90;

void UseSettings(int fast, unsigned dpi, int ahead, int annots = 0) {
    std::string text = "[UserSetting]\r\ndpi=" + std::to_string(dpi) + "\r\nfast=" + std::to_string(fast) +
                       "\r\nahead=" + std::to_string(ahead) + "\r\nannots=" + std::to_string(annots) +
                       "\r\n[SystemSetting]\r\npw=secret\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
}

class DrawAhead : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        UseSettings(0, 300, 0);
        HLOCAL listing = nullptr;  // the next request in the ordinary mode closes what was kept
        if (api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
        EXPECT_TRUE(testenv::WorkingFiles().empty());
    }

    // The number of pages the listing names (at most most), -1 when it is refused.
    static int PageCount(const std::wstring& path, int most) {
        HLOCAL listing = nullptr;
        if (api.GetArchiveInfoW(path.c_str(), 0, 0, &listing) != 0) return -1;
        const std::string bytes = TakeLocal(listing);
        int count = 0;
        while (count < most && (count + 1) * sizeof(HostEntryW) <= bytes.size() &&
               bytes[count * sizeof(HostEntryW)] != 0)
            ++count;
        return count;
    }

    // The result code and image of one page, as the host gets it.
    static std::string Page(const std::wstring& path, int page, int* rc = nullptr) {
        HLOCAL image = nullptr;
        int got = api.GetFileW(path.c_str(), page, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        if (rc) *rc = got;
        return got == 0 ? TakeLocal(image) : "rc " + std::to_string(got);
    }

    static PluginApi api;
};
PluginApi DrawAhead::api;

std::vector<int> Orders(int count, const char* order, unsigned seed) {
    std::vector<int> pages;
    for (int i = 0; i < count; ++i) pages.push_back(i);
    if (std::string(order) == "backwards") std::reverse(pages.begin(), pages.end());
    if (std::string(order) == "random") {
        std::mt19937 random(seed);
        std::shuffle(pages.begin(), pages.end(), random);
        // Jumps and turns back and forth both.
        std::vector<int> more = pages;
        for (int i = 0; i + 1 < count; i += 2) more.push_back(i + 1), more.push_back(i);
        pages = more;
    }
    return pages;
}

TEST_F(DrawAhead, EveryFixtureGivesTheOrdinaryImagesInEveryOrder) {
    std::wstring folder = Fixture(L"");
    if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    std::vector<std::wstring> names = testenv::FilesIn(folder);
    ASSERT_GT(names.size(), 20u);
    int compared = 0;
    for (const std::wstring& name : names) {
        // The documents of other passwords would ask the user (the prompt's own tests).
        if (name.rfind(L"protected_", 0) == 0 && name != L"protected_aes256.pdf" && name != L"protected_rc4.pdf")
            continue;
        const std::wstring path = Fixture(name.c_str());
        for (const char* order : {"forwards", "backwards", "random"}) {
            SCOPED_TRACE(testenv::Narrow(name) + " " + order);
            UseSettings(0, 40, 0, name == L"annotations.pdf");
            const int count = PageCount(path, 6);
            std::map<int, std::string> ordinary;
            for (int page = 0; page <= std::max(count, 0); ++page) ordinary[page] = Page(path, page);
            UseSettings(1, 40, 1, name == L"annotations.pdf");
            ASSERT_EQ(PageCount(path, 6), count);
            for (int page : Orders(std::max(count, 1), order, compared)) {
                Sleep(kReaderPauseMs);
                EXPECT_EQ(Page(path, page), ordinary[page]) << "page " << page;
                ++compared;
            }
        }
    }
    printf("%d turns compared\n", compared);
}

TEST_F(DrawAhead, DamagedDocumentsGiveTheOrdinaryImages) {
    const std::wstring dir = Fixture(L"malformed");
    std::vector<std::wstring> names = testenv::FilesIn(dir);
    ASSERT_GT(names.size(), 100u);
    int compared = 0, differing = 0, leftOut = 0;
    for (size_t n = 0; n < names.size(); ++n) {
        const std::wstring path = dir + L"\\" + names[n];
        UseSettings(0, 20, 0);
        const int count = PageCount(path, 3);
        if (count < 1) continue;  // nothing to turn: the listing itself is fast mode's test
        std::map<int, std::string> ordinary;
        for (int page = 0; page < count; ++page) ordinary[page] = Page(path, page);
        // Forwards, backwards or at random, one order a document in turn.
        static const char* const kOrders[] = {"forwards", "backwards", "random"};
        const std::vector<int> turns = Orders(count, kOrders[n % 3], static_cast<unsigned>(n));
        // A page that fast mode itself, in this order, draws otherwise than
        // the ordinary mode (a damaged document read page after page in one
        // load) is fast mode's matter, not drawing ahead's: left out here.
        UseSettings(1, 20, 0);
        ASSERT_EQ(PageCount(path, 3), count);
        std::map<int, bool> fastOwn;
        for (int page : turns) fastOwn[page] = fastOwn[page] || Page(path, page) != ordinary[page];
        UseSettings(0, 20, 0);
        ASSERT_EQ(PageCount(path, 3), count);  // closes the kept document
        UseSettings(1, 20, 1);
        ASSERT_EQ(PageCount(path, 3), count);
        for (int page : turns) {
            Sleep(kReaderPauseMs / 2);
            const std::string image = Page(path, page);
            if (fastOwn[page]) {
                ++leftOut;
                continue;
            }
            ++compared;
            if (image != ordinary[page] && ++differing <= 10)
                ADD_FAILURE() << testenv::Narrow(names[n]) << " page " << page;
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared;
    EXPECT_GT(compared, 50);
    printf("%d turns of damaged documents compared, %d left out (fast mode's own difference)\n", compared, leftOut);
}

// Between two turns, after the worker has drawn the next page: the file
// rewritten in place (same size, same times), another file renamed over it,
// or a setting changed. The next page is the new one's.
TEST_F(DrawAhead, AChangeBetweenTwoTurnsIsSeenAtTheNextPage) {
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    std::string turned(three.begin(), three.end());  // the pages in landscape: same length
    for (size_t at = 0; (at = turned.find("[0 0 612 792]", at)) != std::string::npos;) turned.replace(at, 13, "[0 0 792 612]");
    ASSERT_NE(turned, std::string(three.begin(), three.end()));
    enum Change { kInPlace, kRenamedOver, kDpi, kAnnots };
    const struct Row {
        const char* what;
        Change change;
    } rows[] = {{"rewritten in place", kInPlace},
                {"renamed over", kRenamedOver},
                {"dpi changed", kDpi},
                {"annots changed", kAnnots}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testenv::ScratchDir dir;
        const std::wstring path = dir / L"book.pdf";
        ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
        WIN32_FILE_ATTRIBUTE_DATA before;
        ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
        UseSettings(1, 30, 1);
        ASSERT_EQ(PageCount(path, 8), 3);
        const std::string first = Page(path, 0);
        Sleep(3 * kReaderPauseMs);  // page 2 drawn ahead meanwhile
        switch (row.change) {
        case kInPlace:
        case kRenamedOver: {
            const std::wstring written = row.change == kInPlace ? path : dir / L"new.pdf";
            ASSERT_TRUE(testenv::WriteFileWithTime(written, turned, before.ftLastWriteTime,
                                                   row.change == kInPlace ? OPEN_EXISTING : CREATE_NEW));
            if (row.change == kRenamedOver) {
                ASSERT_TRUE(MoveFileExW(written.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
            }
            WIN32_FILE_ATTRIBUTE_DATA after;
            ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
            ASSERT_EQ(after.nFileSizeLow, before.nFileSizeLow);
            ASSERT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);
            break;
        }
        case kDpi:
            UseSettings(1, 45, 1);
            break;
        case kAnnots:
            UseSettings(1, 30, 1, 1);
            break;
        }
        const std::string next = Page(path, 1);
        UseSettings(0, row.change == kDpi ? 45 : 30, 0, row.change == kAnnots);
        const std::string ordinary = Page(path, 1);
        EXPECT_EQ(next, ordinary);
        if (row.change == kDpi) {
            UseSettings(0, 30, 0);
            EXPECT_NE(Page(path, 1), ordinary) << "the change must show in the ordinary mode";
        }
    }
}

// Four host threads, two on each of two documents, turning pages at their own
// paces with the worker on: every image the ordinary mode's.
TEST_F(DrawAhead, FourHostThreadsTurningPagesOfTwoDocuments) {
    const std::wstring documents[2] = {Fixture(L"three_pages.pdf"), Fixture(L"pages_mixed.pdf")};
    UseSettings(0, 40, 0);
    std::vector<std::string> ordinary[2];
    for (int d = 0; d < 2; ++d) {
        const int count = PageCount(documents[d], 8);
        ASSERT_GT(count, 1);
        for (int page = 0; page < count; ++page) ordinary[d].push_back(Page(documents[d], page));
    }
    UseSettings(1, 40, 1);
    std::atomic<int> wrong{0}, turns{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const int d = t % 2;
            const int count = static_cast<int>(ordinary[d].size());
            std::mt19937 random(t);
            int page = t < 2 ? 0 : count - 1;
            for (int turn = 0; turn < 24; ++turn) {
                Sleep(random() % 70);
                if (Page(documents[d], page) != ordinary[d][page]) ++wrong;
                ++turns;
                const int step = random() % 5 == 0 ? -1 : 1;
                page = ((t < 2 ? page + step : page - step) + count) % count;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << turns.load();
}

}  // namespace
