// The user's file is never locked against the programs that write it. A PDF
// that an editor or a downloader holds open for writing (sharing reading,
// writing and deletion) is listed and drawn, and while a request waits (for
// another thread's page, for the user at the password prompt) the module
// holds no handle on the user's file, so even a writer that shares nothing
// can open it.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::string Settings(int fast, unsigned dpi, bool password) {
    std::string text = "[UserSetting]\r\ndpi=" + std::to_string(dpi) + "\r\nfast=" + std::to_string(fast) + "\r\n";
    if (password) text += "[SystemSetting]\r\npw=secret\r\n";
    return text;
}

void UseSettings(int fast, unsigned dpi = 30, bool password = true) {
    std::string text = Settings(fast, dpi, password);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), text.data(), text.size()));
}

// A one-page document whose page takes the engine a while to draw: many
// overlapping filled curves.
std::string SlowPageDocument() {
    std::string content;
    char op[96];
    for (int i = 0; i < 40000; ++i) {
        int x = (i * 37) % 600, y = (i * 91) % 780;
        snprintf(op, sizeof op, "%d %d m %d %d %d %d %d %d c f\n", x, y, x + 40, y + 90, x + 90, y - 40, x + 5, y + 3);
        content += op;
    }
    std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    std::string pdf = "%PDF-1.7\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    for (int i = 0; i < 4; ++i) {
        char entry[24];
        snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        xref += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t at = pdf.size();
    return pdf + xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

class SourceWriters : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, Settings(0, 30, true))) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        UseSettings(0);
        HLOCAL listing = nullptr;  // the ordinary mode closes what fast mode kept
        if (api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing) == 0) LocalFree(listing);
        EXPECT_TRUE(testenv::WorkingFiles().empty());
    }
    static PluginApi api;
};
PluginApi SourceWriters::api;

// Another program has the PDF open for writing, sharing everything: every
// request serves it as if nobody had it open, in both modes and both forms.
TEST_F(SourceWriters, AFileHeldOpenForWritingIsListedAndDrawn) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"downloading.pdf";
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), path.c_str(), FALSE));
    const std::string narrowPath = testenv::Narrow(path);
    const std::wstring folder = dir / L"out";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    struct Writer {
        const char* name;
        DWORD access;
    } writers[] = {
        {"writer", GENERIC_WRITE},
        {"reader and writer", GENERIC_READ | GENERIC_WRITE},
        {"writer and deleter", GENERIC_WRITE | DELETE},
    };
    for (int fast : {0, 1})
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(fast ? "fast, " : "ordinary, ") + w.name);
            UseSettings(fast);
            HANDLE held = CreateFileW(path.c_str(), w.access, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
            std::vector<unsigned char> head = testenv::ReadFileBytes(testenv::Fixture(L"three_pages.pdf"));
            head.resize(2048, 0);
            EXPECT_EQ(api.IsSupportedW(path.c_str(), head.data()), 1);
            HLOCAL listing = nullptr;
            EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 0);
            EXPECT_EQ(listing ? LocalSize(listing) : 0u, 4 * sizeof(HostEntryW));
            if (listing) LocalFree(listing);
            HostEntryW record{};
            EXPECT_EQ(api.GetFileInfoW(path.c_str(), 0, L"downloading001.bmp", 0, &record), 0);
            EXPECT_EQ(record.position, 1u);
            HLOCAL image = nullptr;
            EXPECT_EQ(api.GetFileW(path.c_str(), 2, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
            EXPECT_TRUE(image && LocalSize(image) > 54 && memcmp(image, "BM", 2) == 0);
            if (image) LocalFree(image);
            DeleteFileW((folder + L"\\downloading000.bmp").c_str());
            EXPECT_EQ(api.GetFileW(path.c_str(), 0, const_cast<LPWSTR>(folder.c_str()), 0, nullptr, 0), 0);
            EXPECT_TRUE(testenv::FileExists(folder + L"\\downloading000.bmp"));
            HLOCAL narrowListing = nullptr;
            EXPECT_EQ(api.GetArchiveInfo(narrowPath.c_str(), 0, 0, &narrowListing), 0);
            if (narrowListing) LocalFree(narrowListing);
            HostEntryA narrowRecord{};
            EXPECT_EQ(api.GetFileInfo(narrowPath.c_str(), 0, "downloading002.bmp", 0, &narrowRecord), 0);
            CloseHandle(held);
        }
}

// How many of the exclusive opens for writing (sharing nothing) tried during
// ms were refused; tries counts them all.
int RefusedWriters(const std::wstring& path, DWORD ms, const std::atomic<bool>& stillWaiting, int* tries) {
    int refused = 0;
    *tries = 0;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms && stillWaiting) {
        HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (writer == INVALID_HANDLE_VALUE)
            ++refused;
        else
            CloseHandle(writer);
        ++*tries;
        Sleep(5);
    }
    return refused;
}

// Fast mode: thread A draws a page that takes a while; thread B asks for a
// record of the same document and waits for A. While B waits, a writer that
// shares nothing opens the file every time.
TEST_F(SourceWriters, NoHandleIsHeldWhileARequestWaitsForAnotherThreadsPage) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"slow.pdf";
    const std::string pdf = SlowPageDocument();
    ASSERT_TRUE(testenv::WriteFileBytes(path, pdf.data(), pdf.size()));
    UseSettings(1, 600);
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 0);  // kept and cached
    LocalFree(listing);

    std::atomic<bool> aDrawing{true};
    std::thread a([&] {
        HLOCAL image = nullptr;
        EXPECT_EQ(api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        if (image) LocalFree(image);
        aDrawing = false;
    });
    Sleep(300);  // A is past its start and drawing
    ASSERT_TRUE(aDrawing) << "the page drew too fast to wait for";
    std::atomic<bool> bWaiting{true};
    std::thread b([&] {
        HostEntryW record{};
        EXPECT_EQ(api.GetFileInfoW(path.c_str(), 0, L"slow000.bmp", 0, &record), 0);
        bWaiting = false;
    });
    Sleep(200);  // B has read what it reads and waits for A
    bool waitedThroughout = aDrawing && bWaiting;
    int tries = 0;
    int refused = RefusedWriters(path, 300, aDrawing, &tries);
    a.join();
    b.join();
    ASSERT_TRUE(waitedThroughout) << "the page drew too fast to wait for";
    EXPECT_GT(tries, 0);
    EXPECT_EQ(refused, 0) << "of " << tries << " writers";
}

// The password prompt waits for the user, who may take minutes: meanwhile
// the file is not held, in both modes.
TEST_F(SourceWriters, NoHandleIsHeldWhileThePasswordPromptWaits) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"protected.pdf";
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"protected_aes256.pdf").c_str(), path.c_str(), FALSE));
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast ? "fast" : "ordinary");
        UseSettings(fast, 30, false);
        std::atomic<DWORD> aId{0};
        std::atomic<bool> aWaiting{true};
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::thread a([&] {
            aId = GetCurrentThreadId();
            SetEvent(started);
            HLOCAL listing = nullptr;
            EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 2);  // cancelled
            if (listing) LocalFree(listing);
            aWaiting = false;
        });
        WaitForSingleObject(started, INFINITE);
        CloseHandle(started);
        int refused = -1, tries = 0;
        {
            testenv::PromptWatcher watcher(aId, [&](HWND) {
                refused = RefusedWriters(path, 300, aWaiting, &tries);
                return testenv::PromptReply{};
            });
            a.join();
            EXPECT_EQ(watcher.prompts(), 1);
        }
        EXPECT_GT(tries, 0);
        EXPECT_EQ(refused, 0) << "of " << tries << " writers";
    }
}

}  // namespace
