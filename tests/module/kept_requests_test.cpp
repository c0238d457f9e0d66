// Fast mode's answers from a kept document, which find it by its path and
// what the path tells of its file: a change that keeps the size and the
// last-write time is seen by the very next request of any kind; and the first
// page of a document asked for before any listing is what the ordinary mode
// gives, as is everything asked for after it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/kept_mode_suite.h"
#include "support/test_env.h"

namespace {

using testenv::TakeLocal;

using testenv::Fixture;

using KeptRequests = testenv::KeptModeSuite;

enum Kind { kPage, kRecord, kListing };

// What the host gets from one request: its result code and what it delivered.
std::string Ask(const PluginApi& api, const std::wstring& path, Kind kind) {
    switch (kind) {
    case kPage: {
        HLOCAL image = nullptr;
        int rc = api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(image) : "");
    }
    case kRecord: {
        HostEntryW record{};
        int rc = api.GetFileInfoW(path.c_str(), 0, L"book000.bmp", 0, &record);
        return std::to_string(rc) + ":" + std::string(reinterpret_cast<const char*>(&record), sizeof record);
    }
    case kListing: {
        HLOCAL listing = nullptr;
        int rc = api.GetArchiveInfoW(path.c_str(), 0, 0, &listing);
        return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(listing) : "");
    }
    }
    return "";
}

// Everything asked once, so the document is kept, its listing kept with it and cached.
void AskAll(const PluginApi& api, const std::wstring& path) {
    for (Kind kind : {kListing, kRecord, kPage}) EXPECT_EQ(Ask(api, path, kind).substr(0, 2), "0:");
}

// Each way of putting other bytes of the same length at the path with the
// last-write time put back, met first by each kind of request: the answer is
// the new content's, as the ordinary mode gives it.
TEST_F(KeptRequests, ASameSizeSameTimeChangeIsSeenByTheNextRequestOfEachKind) {
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    const std::string original(three.begin(), three.end());
    std::string turned = original;  // the pages in landscape: same length
    for (size_t at = 0; (at = turned.find("[0 0 612 792]", at)) != std::string::npos;) turned.replace(at, 13, "[0 0 792 612]");
    ASSERT_NE(turned, original);
    enum Change { kInPlace, kRenamedOver, kCopiedOver, kMadeAgain };
    const char* changes[] = {"rewritten in place", "renamed over", "copied over", "deleted and made again"};
    const char* kinds[] = {"page", "record", "listing"};
    for (Change change : {kInPlace, kRenamedOver, kCopiedOver, kMadeAgain}) {
        for (Kind kind : {kPage, kRecord, kListing}) {
            SCOPED_TRACE(std::string(changes[change]) + ", then a " + kinds[kind]);
            testenv::ScratchDir dir;
            const std::wstring path = dir / L"book.pdf";
            ASSERT_TRUE(testenv::WriteFileBytes(path, original.data(), original.size()));
            WIN32_FILE_ATTRIBUTE_DATA before;
            ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &before));
            Reset(1);
            AskAll(api, path);
            const std::string old = Ask(api, path, kind);

            const std::wstring other = dir / L"new.pdf";
            switch (change) {
            case kInPlace:
                ASSERT_TRUE(testenv::WriteFileWithTime(path, turned, before.ftLastWriteTime, OPEN_EXISTING));
                break;
            case kRenamedOver:
                ASSERT_TRUE(testenv::WriteFileWithTime(other, turned, before.ftLastWriteTime, CREATE_NEW));
                ASSERT_TRUE(MoveFileExW(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
                break;
            case kCopiedOver:
                ASSERT_TRUE(testenv::WriteFileWithTime(other, turned, before.ftLastWriteTime, CREATE_NEW));
                ASSERT_TRUE(CopyFileW(other.c_str(), path.c_str(), FALSE));
                break;
            case kMadeAgain:
                ASSERT_TRUE(DeleteFileW(path.c_str()));
                ASSERT_TRUE(testenv::WriteFileWithTime(path, turned, before.ftLastWriteTime, CREATE_NEW));
                break;
            }
            WIN32_FILE_ATTRIBUTE_DATA after;
            ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &after));
            ASSERT_EQ(after.nFileSizeLow, before.nFileSizeLow);
            ASSERT_EQ(CompareFileTime(&after.ftLastWriteTime, &before.ftLastWriteTime), 0);

            const std::string fast = Ask(api, path, kind);
            Reset(0);
            const std::string ordinary = Ask(api, path, kind);
            EXPECT_NE(ordinary, old) << "the change must show in the ordinary mode";
            EXPECT_EQ(fast, ordinary);
        }
    }
}

// The first page asked for before any listing, in memory or as a file, with
// the document kept already or not, and a position past the last page: the
// same result as the ordinary mode's; and the listing and record asked for
// after it too.
TEST_F(KeptRequests, APageAskedForBeforeAnyListingIsTheOrdinaryModesAndSoIsWhatFollows) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"book.pdf";
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
    struct Row {
        const char* name;
        LONG_PTR position;
        bool toFile;
        bool keptBefore;  // listed in fast mode, then the cache emptied by another listing
    } rows[] = {
        {"first page", 0, false, false}, {"last page", 2, false, false},   {"past the last", 3, false, false},
        {"position -1", -1, false, false}, {"to a file", 1, true, false}, {"kept, not cached", 2, false, true},
        {"kept, not cached, past the last", 3, false, true},
    };
    // One request's answer; in a folder of its own for a file.
    auto page = [&](const Row& row) {
        if (!row.toFile) {
            HLOCAL image = nullptr;
            int rc = api.GetFileW(path.c_str(), row.position, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
            return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(image) : "");
        }
        testenv::ScratchDir out;
        std::wstring folder = out.path();
        int rc = api.GetFileW(path.c_str(), row.position, &folder[0], 0, nullptr, 0);
        std::string got = std::to_string(rc);
        for (const std::wstring& name : testenv::FilesIn(out.path())) {
            const auto bytes = testenv::ReadFileBytes(out / name);
            got += ":" + testenv::Narrow(name) + ":" + std::string(bytes.begin(), bytes.end());
        }
        return got;
    };
    auto after = [&] { return Ask(api, path, kListing) + "|" + Ask(api, path, kRecord) + "|" + Ask(api, path, kPage); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string answers[2];
        for (int fast : {1, 0}) {
            Reset(fast);
            if (row.keptBefore) {
                EXPECT_EQ(Ask(api, path, kListing).substr(0, 2), "0:");
                HLOCAL listing = nullptr;  // another document's listing empties the cache
                ASSERT_EQ(api.GetArchiveInfoW(Fixture(L"one_page.pdf").c_str(), 0, 0, &listing), 0);
                LocalFree(listing);
            }
            answers[fast] = page(row);
            answers[fast] += "|" + after();
        }
        EXPECT_EQ(answers[1].substr(0, 2), answers[0].substr(0, 2));
        EXPECT_EQ(answers[1], answers[0]);
        EXPECT_EQ(answers[0].substr(0, 2) == "0:", row.position >= 0 && row.position < 3);
    }
}

// Sequences of requests whose answers hang on what the cache holds: a
// position past the last page finds a cached listing without it (2) or a new
// listing without it (-1). A page asked for first leaves its listing cached in
// the ordinary mode, and so does every listing or record request; a listing
// request for another document empties the cache; the seventeenth document
// cached pushes out the first. Fast mode gives the same answers throughout,
// also where it builds only the one record asked for.
TEST_F(KeptRequests, PastTheLastPageEachSequenceGetsTheOrdinaryModesAnswers) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"book.pdf";
    const auto three = testenv::ReadFileBytes(Fixture(L"three_pages.pdf"));
    ASSERT_TRUE(testenv::WriteFileBytes(path, three.data(), three.size()));
    std::vector<std::wstring> others;
    for (int i = 0; i < 16; ++i) {
        others.push_back(dir / (L"other" + std::to_wstring(i) + L".pdf"));
        ASSERT_TRUE(CopyFileW(Fixture(L"one_page.pdf").c_str(), others.back().c_str(), FALSE));
    }
    // A request of a sequence: a page (position), a listing, a record of
    // this document; a listing of another; the first page of n others.
    enum Op { kPageAt, kList, kRecordOf, kOtherListed, kOthersPages };
    struct Step {
        Op op;
        LONG_PTR n;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    } rows[] = {
        {"a page, then past the last", {{kPageAt, 0}, {kPageAt, 3}}},
        {"past the last twice", {{kPageAt, 3}, {kPageAt, 3}}},
        {"past the last, a page, past the last", {{kPageAt, 3}, {kPageAt, 1}, {kPageAt, 3}}},
        {"position -1 twice", {{kPageAt, -1}, {kPageAt, -1}}},
        {"a page, another document listed, past the last", {{kPageAt, 0}, {kOtherListed, 0}, {kPageAt, 3}}},
        {"a page, 15 other documents' pages, past the last", {{kPageAt, 0}, {kOthersPages, 15}, {kPageAt, 3}}},
        {"a page, 16 other documents' pages, past the last", {{kPageAt, 0}, {kOthersPages, 16}, {kPageAt, 3}}},
        {"listed, another listed, a page, past the last",
         {{kList, 0}, {kOtherListed, 0}, {kPageAt, 2}, {kPageAt, 3}}},
        {"a record, past the last", {{kRecordOf, 0}, {kPageAt, 3}}},
        {"a page, a listing, past the last", {{kPageAt, 1}, {kList, 0}, {kPageAt, 5}}},
    };
    auto pageAt = [&](const std::wstring& of, LONG_PTR position) {
        HLOCAL image = nullptr;
        int rc = api.GetFileW(of.c_str(), position, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0);
        return std::to_string(rc) + ":" + (rc == 0 ? TakeLocal(image) : "");
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string answers[2], codes[2];
        for (int fast : {1, 0}) {
            Reset(fast);
            auto note = [&](const std::string& answer) {
                answers[fast] += answer + "|";
                codes[fast] += answer.substr(0, answer.find(':')) + " ";
            };
            for (const Step& step : row.steps) {
                switch (step.op) {
                case kPageAt:
                    note(pageAt(path, step.n));
                    break;
                case kList:
                    note(Ask(api, path, kListing));
                    break;
                case kRecordOf:
                    note(Ask(api, path, kRecord));
                    break;
                case kOtherListed:
                    note(Ask(api, Fixture(L"one_page.pdf"), kListing));
                    break;
                case kOthersPages:
                    for (LONG_PTR i = 0; i < step.n; ++i) note(pageAt(others[i], 0).substr(0, 2));
                    break;
                }
            }
        }
        EXPECT_EQ(codes[1], codes[0]);
        EXPECT_TRUE(answers[1] == answers[0]);
    }
}

}  // namespace
