// While one host thread waits for the user at the password prompt, the other
// host threads go on: a UI thread asking about the next file is not held up.
// Yet only one prompt is on screen at a time: a second thread that needs a
// password waits until the first prompt is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

class PromptLock : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());  // no password remembered
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.IsSupportedW && api.GetArchiveInfoW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }
    static PluginApi api;
};
PluginApi PromptLock::api;

// Thread A lists a protected document and gets the prompt; while it is up,
// thread B asks about an unprotected one.
TEST_F(PromptLock, OtherThreadsAreServedWhileThePromptWaits) {
    struct Case {
        bool confirm;
        const char* typed;
        int listed;  // what thread A's listing gives once the prompt is answered
    } cases[] = {
        {false, "", 2},       // the user cancels
        {true, "secret", 0},  // the user types the password
    };
    constexpr DWORD kAnswerWithinMs = 5000;   // for B, while the prompt waits

    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm ? "confirmed" : "cancelled");
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        HANDLE bDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_TRUE(bDone);
        std::atomic<int> bResult{-1};
        std::thread b;
        bool bWhilePrompt = false, promptStillUp = false;

        std::atomic<DWORD> aId{0};
        std::atomic<int> aResult{-99};
        HANDLE aStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread a([&] {
            aId = GetCurrentThreadId();
            SetEvent(aStarted);
            HLOCAL h = nullptr;
            aResult = api.GetArchiveInfoW(testenv::Fixture(L"protected_aes256.pdf").c_str(), 0, 0, &h);
            if (h) LocalFree(h);
        });
        WaitForSingleObject(aStarted, INFINITE);
        CloseHandle(aStarted);

        int prompts = 0;
        {
            testenv::PromptWatcher watcher(aId, [&](HWND dialog) {
                if (b.joinable()) return testenv::PromptReply{};  // one prompt only; counted below
                b = std::thread([&] {
                    const std::wstring next = testenv::Fixture(L"three_pages.pdf");
                    HANDLE f = CreateFileW(next.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                           nullptr);
                    bResult = api.IsSupportedW(next.c_str(), f);
                    CloseHandle(f);
                    SetEvent(bDone);
                });
                // Answered only after B has had its chance (or the wait ran out).
                bWhilePrompt = WaitForSingleObject(bDone, kAnswerWithinMs) == WAIT_OBJECT_0;
                promptStillUp = IsWindow(dialog) && IsWindowVisible(dialog);
                return testenv::PromptReply{c.confirm, c.typed};
            });
            a.join();  // the watcher answers every prompt of A, so this ends
            prompts = watcher.prompts();
            EXPECT_FALSE(watcher.forced());
        }
        if (b.joinable()) b.join();
        CloseHandle(bDone);

        EXPECT_EQ(prompts, 1);
        EXPECT_TRUE(bWhilePrompt) << "the other thread waited for the user's answer";
        EXPECT_TRUE(promptStillUp);
        EXPECT_EQ(bResult.load(), 1);
        EXPECT_EQ(aResult.load(), c.listed);
    }
}

// Two threads list two protected documents at once. Each prompt, while it
// is up, watches for the other thread's: it must not come before this one is
// answered; then it comes.
TEST_F(PromptLock, OnePromptAtATime) {
    constexpr DWORD kWatchMs = 1500;  // far longer than the other thread needs to reach its prompt
    const wchar_t* const documents[2] = {L"protected_aes256.pdf", L"protected_rc4.pdf"};
    std::atomic<DWORD> ids[2] = {{0}, {0}};
    std::atomic<int> results[2] = {{-99}, {-99}};
    HANDLE started[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            ids[i] = GetCurrentThreadId();
            SetEvent(started[i]);
            WaitForSingleObject(go, INFINITE);
            HLOCAL h = nullptr;
            results[i] = api.GetArchiveInfoW(testenv::Fixture(documents[i]).c_str(), 0, 0, &h);
            if (h) LocalFree(h);
        });
    }
    WaitForMultipleObjects(2, started, TRUE, INFINITE);
    std::atomic<int> together{0};
    {
        auto watchOther = [&](int other) {
            return [&, other](HWND) {
                for (DWORD waited = 0; waited < kWatchMs; waited += 10) {
                    if (testenv::FindPrompt(ids[other])) ++together;
                    Sleep(10);
                }
                return testenv::PromptReply{};  // cancelled
            };
        };
        testenv::PromptWatcher first(ids[0], watchOther(1));
        testenv::PromptWatcher second(ids[1], watchOther(0));
        SetEvent(go);
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(first.prompts(), 1);
        EXPECT_EQ(second.prompts(), 1);
    }
    EXPECT_EQ(together.load(), 0) << "two prompts were up at once";
    for (const std::atomic<int>& rc : results) EXPECT_EQ(rc.load(), 2);
    for (HANDLE h : started) CloseHandle(h);
    CloseHandle(go);
}

// A listing and a page of one protected document asked for on two threads at
// once: the one prompt is shown, and the request that waited behind it tries
// what it confirmed before asking again. In both modes.
TEST_F(PromptLock, TwoRequestsForOneDocumentAskOnce) {
    constexpr DWORD kAnswerAfterMs = 1000;  // far longer than the other request needs to reach the prompt
    const std::wstring document = testenv::Fixture(L"protected_aes256.pdf");
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast ? "fast" : "ordinary");
        const std::string ini = "[UserSetting]\r\ndpi=30\r\nfast=" + std::to_string(fast) + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        std::atomic<DWORD> ids[2] = {{0}, {0}};
        std::atomic<int> results[2] = {{-99}, {-99}};
        HANDLE started[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i] {
                ids[i] = GetCurrentThreadId();
                SetEvent(started[i]);
                WaitForSingleObject(go, INFINITE);
                HLOCAL h = nullptr;
                results[i] = i == 0 ? api.GetArchiveInfoW(document.c_str(), 0, 0, &h)
                                    : api.GetFileW(document.c_str(), 0, reinterpret_cast<LPWSTR>(&h), 0x100, nullptr, 0);
                if (h) LocalFree(h);
            });
        }
        WaitForMultipleObjects(2, started, TRUE, INFINITE);
        {
            auto answer = [](HWND) {
                Sleep(kAnswerAfterMs);
                return testenv::PromptReply{true, "secret"};
            };
            testenv::PromptWatcher listing(ids[0], answer);
            testenv::PromptWatcher page(ids[1], answer);
            SetEvent(go);
            for (std::thread& t : threads) t.join();
            EXPECT_EQ(listing.prompts() + page.prompts(), 1);
        }
        EXPECT_EQ(results[0].load(), 0);
        EXPECT_EQ(results[1].load(), 0);
        for (HANDLE h : started) CloseHandle(h);
        CloseHandle(go);
        // Forgotten again, and what fast mode kept closed by an ordinary request.
        const std::string ordinary = "[UserSetting]\r\nfast=0\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ordinary.data(), ordinary.size()));
        HLOCAL h = nullptr;
        if (api.GetArchiveInfoW(testenv::Fixture(L"three_pages.pdf").c_str(), 0, 0, &h) == 0) LocalFree(h);
    }
}

}  // namespace
