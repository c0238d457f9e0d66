// Many mixed calls from several threads: every result as a single-threaded run
// gives it, and handles and private memory flat once warmed up.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/mixed_calls.h"
#include "support/process_memory.h"
#include "support/test_env.h"

namespace {

using testenv::MixedCall;
using testenv::MixedDoc;
using testenv::MixedOp;
using testenv::MixedOutcome;

// The test runs in three phases over one loaded module: single-threaded calls record the expected
// outcome of every combination, a threaded warm-up lets lazy allocations settle, and a longer
// threaded run is then measured against the warm-up.
class Load : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Small pages keep each rendering cheap; the protected fixture opens with the remembered password.
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=30\r\n[SystemSetting]\r\npw=secret\r\n"))
            << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    static PluginApi api;
};
PluginApi Load::api;

using testenv::CommittedPrivateBytes;
using testenv::HandleCount;

TEST_F(Load, TenThousandMixedCallsFromFourThreads) {
    ASSERT_TRUE(api.IsSupportedW && api.GetArchiveInfoW && api.GetFileInfoW && api.GetFileW);
    const std::vector<MixedDoc> docs = {
        {testenv::Fixture(L"three_pages.pdf"), L"three_pages", 3},
        {testenv::Fixture(L"a4_one_page.pdf"), L"a4_one_page", 1},
        {testenv::Fixture(L"protected_aes256.pdf"), L"protected_aes256", 3},
    };
    constexpr int kThreads = 4;
    constexpr int kCalls = 10000;
    constexpr int kWarmUp = 1000;
    // Spreads call number i over documents, operations and pages without random numbers, so a
    // failing i can be replayed. For i = 9 the document is 9 % 3 = 0, the operation (3 + 9) %
    // kMixedOps and the page (9 / 7) % 3 = 1. Adding i / 3 keeps a document from being tied to the
    // same operations when kMixedOps is a multiple of 3.
    auto plan = [&](int i, const MixedDoc*& doc, MixedOp& op, int& page) {
        doc = &docs[i % docs.size()];
        op = static_cast<MixedOp>((i / 3 + i) % testenv::kMixedOps);
        page = (i / 7) % doc->pages;
    };

    // What each distinct call gives when nothing else runs.
    std::vector<testenv::ScratchDir> folders(kThreads);
    // Indexed by document, operation and page, with room for three pages each. The one-page
    // document leaves its last two page slots unfilled, and plan cannot reach them because it
    // takes the page modulo doc->pages. Threads read this table without a lock, so it must be
    // complete before they start.
    MixedOutcome expected[3][testenv::kMixedOps][3];
    for (size_t d = 0; d < docs.size(); ++d)
        for (int op = 0; op < testenv::kMixedOps; ++op)
            for (int page = 0; page < docs[d].pages; ++page) {
                expected[d][op][page] = MixedCall(api, docs[d], static_cast<MixedOp>(op), page, folders[0].path());
                // Relies on the order of MixedOp: the values up to kSupportNarrow answer 1 for a
                // supported file, the later ones 0 for success.
                ASSERT_EQ(expected[d][op][page].rc, op <= testenv::kSupportNarrow ? 1 : 0) << d << " " << op;
            }

    std::atomic<int> next{0}, mismatches{0};
    auto worker = [&](int thread, int until) {
        // The threads share one counter, so each number goes to a single thread. The counter is
        // not reset between runs: the second run carries on where the warm-up stopped.
        for (int i; (i = next.fetch_add(1)) < until;) {
            const MixedDoc* doc;
            MixedOp op;
            int page;
            plan(i, doc, op, page);
            // A folder per thread keeps files of the same name, written at the same moment, from
            // colliding.
            MixedOutcome got = MixedCall(api, *doc, op, page, folders[thread].path());
            if (!(got == expected[doc - docs.data()][op][page])) {
                // Counts every mismatch but reports just the first ten, so a broad failure stays
                // readable.
                if (mismatches.fetch_add(1) < 10)
                    ADD_FAILURE() << "call " << i << " op " << op << " page " << page << " rc " << got.rc;
            }
        }
    };
    auto run = [&](int until) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t, until);
        // Joining here means no worker is alive when handles and memory are counted.
        for (auto& t : threads) t.join();
    };

    run(kWarmUp);
    const size_t handlesBefore = HandleCount(), bytesBefore = CommittedPrivateBytes();
    run(kCalls);
    const size_t handlesAfter = HandleCount(), bytesAfter = CommittedPrivateBytes();

    EXPECT_EQ(mismatches.load(), 0);
    printf("handles %zu -> %zu, private bytes %zu -> %zu (after %d warm-up calls, %d calls in all)\n",
           handlesBefore, handlesAfter, bytesBefore, bytesAfter, kWarmUp, kCalls);
    RecordProperty("handles_before", static_cast<int>(handlesBefore));
    RecordProperty("handles_after", static_cast<int>(handlesAfter));
    // A failed measurement of 0 on both sides would satisfy the upper bounds below.
    EXPECT_GT(handlesBefore, 0u) << "no handle count to compare";
    EXPECT_GT(bytesBefore, 0u) << "no memory figure to compare";
    EXPECT_LE(handlesAfter, handlesBefore + 4);
    // The slack of 8 MiB absorbs heap noise but not a steady leak: 1 KB a call over some 9000
    // calls is about 9.2 MB.
    EXPECT_LE(bytesAfter, bytesBefore + 8 * 1024 * 1024);

    EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
}

}  // namespace
