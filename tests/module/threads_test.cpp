// Eight host threads at once on three documents: every call gives exactly what
// it gives when nothing else runs, and no working copy is left.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/mixed_calls.h"
#include "support/test_env.h"

namespace {

using testenv::MixedCall;
using testenv::MixedDoc;
using testenv::MixedOp;
using testenv::MixedOutcome;

// One loaded module serves the whole suite, and its function table is shared by every worker
// thread. The test first records what each document, operation and page gives on a single thread,
// then repeats those calls from many threads and compares the outcomes.
class Threads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Small pages keep each rendering cheap; the protected document opens
        // with the remembered password.
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=20\r\n[SystemSetting]\r\npw=secret\r\n"))
            << GetLastError();
        ASSERT_TRUE(api.IsSupportedW && api.IsSupported && api.GetArchiveInfoW && api.GetArchiveInfo &&
                    api.GetFileInfoW && api.GetFileW);
    }
    static void TearDownTestSuite() { api.Unload(); }

    static PluginApi api;
};
PluginApi Threads::api;

TEST_F(Threads, EightThreadsGiveTheSingleThreadedResults) {
    const std::vector<MixedDoc> docs = {
        {testenv::Fixture(L"three_pages.pdf"), L"three_pages", 3},
        {testenv::Fixture(L"sizes.pdf"), L"sizes", 3},
        {testenv::Fixture(L"protected_aes256.pdf"), L"protected_aes256", 3},
    };
    constexpr int kThreads = 8;
    constexpr int kCallsPerThread = 200;

    // One folder per thread, so concurrent calls are never handed the same one; the
    // single-threaded pass can borrow the first because no worker runs yet.
    std::vector<testenv::ScratchDir> folders(kThreads);
    // Filled completely before the threads start and only read afterwards, so it needs no lock.
    // The last dimension must cover the largest page count in docs.
    MixedOutcome expected[3][testenv::kMixedOps][3];
    for (size_t d = 0; d < docs.size(); ++d)
        for (int op = 0; op < testenv::kMixedOps; ++op)
            for (int page = 0; page < docs[d].pages; ++page) {
                expected[d][op][page] = MixedCall(api, docs[d], static_cast<MixedOp>(op), page, folders[0].path());
                // Operations up to kSupportNarrow answer 1 for yes, while the later ones return 0
                // on success.
                ASSERT_EQ(expected[d][op][page].rc, op <= testenv::kSupportNarrow ? 1 : 0) << d << " " << op << " " << page;
            }

    std::atomic<int> mismatches{0};
    auto worker = [&](int thread) {
        for (int i = 0; i < kCallsPerThread; ++i) {
            // Each thread walks the documents, operations and pages in its own order.
            int n = thread * 7919 + i * 31 + i / 5;
            const MixedDoc& doc = docs[(n + thread) % docs.size()];
            MixedOp op = static_cast<MixedOp>((n / 3 + i) % testenv::kMixedOps);
            int page = (n / 11) % doc.pages;
            MixedOutcome got = MixedCall(api, doc, op, page, folders[thread].path());
            // The subtraction yields the document's index only because doc is a reference into
            // docs, not a copy.
            const MixedOutcome& want = expected[&doc - docs.data()][op][page];
            // fetch_add returns the previous count, so the first ten mismatches are described and
            // later ones are just counted.
            if (!(got == want) && mismatches.fetch_add(1) < 10)
                ADD_FAILURE() << "thread " << thread << " call " << i << " op " << op << " page " << page << " rc "
                              << got.rc << " (alone: " << want.rc << ")";
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);

    EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
}

}  // namespace
