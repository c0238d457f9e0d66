// A viewer paging through a kept document in fast mode, one temporary folder
// throughout: its requests look at the working folder only now and then, and
// skip that look while the folder cannot have changed. Copies that another
// process leaves there meanwhile still go once they are older than the grace
// period, a day, at the first request of each kind that follows: a page, a
// record, a listing, each answered from the kept document. The module's
// clock is moved on rather than the copies aged (support/module_clock.h).
#include <gtest/gtest.h>

#include <string>

#include "host/plugin_api.h"
#include "support/module_clock.h"
#include "support/test_env.h"

namespace {

constexpr double kGraceSeconds = 24 * 60 * 60;
constexpr DWORD kApartMs = 4000;

using testenv::UseTemp;

std::string Settings(int fast) { return "[UserSetting]\r\ndpi=20\r\nfast=" + std::to_string(fast) + "\r\n"; }

enum Kind { kPage, kRecord, kListing };

// The system's time in seconds.
double SecondsNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return static_cast<double>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 1e7;
}

class LeftoverTurns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(1))) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        UseTemp(testenv::PrivateTemp());
        std::string text = Settings(0);
        testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size());
        HLOCAL listing = nullptr;  // the ordinary mode closes what fast mode kept
        if (api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
    }

    static int Request(Kind kind) {
        const std::wstring document = testenv::Fixture(L"three_pages.pdf");
        switch (kind) {
        case kPage: {
            HLOCAL image = nullptr;
            int rc = api.GetFileW(document.c_str(), 1, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            if (rc == 0) LocalFree(image);
            return rc;
        }
        case kRecord: {
            HostEntryW record{};
            return api.GetFileInfoW(document.c_str(), 0, L"three_pages002.bmp", 0, &record);
        }
        case kListing: {
            HLOCAL listing = nullptr;
            int rc = api.GetArchiveInfoW(document.c_str(), 0, 0, &listing);
            if (rc == 0) LocalFree(listing);
            return rc;
        }
        }
        return -99;
    }

    static PluginApi api;
};
PluginApi LeftoverTurns::api;

TEST_F(LeftoverTurns, CopiesLeftBesideAKeptDocumentGoAtTheFirstRequestOfEachKindOnceOlderThanTheGracePeriod) {
    testenv::ModuleClock clock(api.module);
    ASSERT_TRUE(clock.valid());
    testenv::ScratchDir temp;
    UseTemp(temp.path());
    ASSERT_EQ(Request(kListing), 0);  // kept, its copy in this folder, listed
    // Turns long enough for the folder's time to be settled and a look to
    // have found nothing: from here on the looks are skipped while it stays so.
    for (int turn = 0; turn < 5; ++turn) {
        Sleep(1200);
        ASSERT_EQ(Request(kPage), 0);
    }

    // Three copies as another host leaves them, a few seconds apart, one for
    // each kind of request that is to take it.
    const Kind kinds[] = {kPage, kRecord, kListing};
    const char* names[] = {"page", "record", "listing"};
    std::wstring copies[3];
    double planted[3];
    for (int i = 0; i < 3; ++i) {
        copies[i] = temp / (L"morvane\\temp" + std::to_wstring(10 + i) + L".pdf");
        ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), copies[i].c_str(), TRUE));
        planted[i] = SecondsNow();
        EXPECT_EQ(Request(kinds[i]), 0);
        if (i < 2) Sleep(kApartMs);
    }
    // The module's clock at a time after the first copy was made (each
    // request two seconds after the one before, so that it may look at the
    // folder; that clock is not moved on).
    auto at = [&](double sinceFirst) {
        Sleep(2100);
        clock.SetAhead(planted[0] + sinceFirst - SecondsNow());
    };
    // The viewer pages on through the grace period, a few hours a turn:
    // fresh copies stay.
    const double last = kGraceSeconds - 3;
    for (double since = 0; since < last;) {
        since = since + 4 * 3600 < last ? since + 4 * 3600 : last;
        at(since);
        ASSERT_EQ(Request(kPage), 0);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(testenv::FileExists(copies[i])) << names[i] << ", " << since << " s on";
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        at(planted[i] - planted[0] + kGraceSeconds + 1);  // just past copy i's grace period
        ASSERT_TRUE(testenv::FileExists(copies[i]));
        EXPECT_EQ(Request(kinds[i]), 0);
        EXPECT_FALSE(testenv::FileExists(copies[i])) << "the copy stayed";
        if (i < 2) {
            EXPECT_TRUE(testenv::FileExists(copies[i + 1])) << "a copy went before its grace period was out";
        }
    }
}

}  // namespace
