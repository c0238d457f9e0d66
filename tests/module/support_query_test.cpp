// The support query through the built module: the first bytes from the host's
// handle or its buffer, and the format probe's answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/plugin_api.h"
#include "internal/prompt_driver.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

class SupportQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());  // no password remembered
        ASSERT_TRUE(api.Load(testenv::PrivateModuleCopy().c_str())) << GetLastError();
        ASSERT_TRUE(api.IsSupported && api.IsSupportedW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        // The folder may stay when no copy could be made in it; a copy never does.
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((testenv::PrivateTemp() + L"\\morvane\\*.pdf").c_str(), &fd);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "working copy left behind";
        if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }

    // Through a handle opened at the file's start.
    static int ByHandle(const std::wstring& path) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(f, INVALID_HANDLE_VALUE) << testenv::Narrow(path);
        int rc = api.IsSupportedW(path.c_str(), f);
        CloseHandle(f);
        return rc;
    }
    static uint64_t Position(HANDLE f) {
        LARGE_INTEGER zero{}, at{};
        SetFilePointerEx(f, zero, &at, FILE_CURRENT);
        return at.QuadPart;
    }
    static PluginApi api;
};
PluginApi SupportQuery::api;

// Exactly size bytes right before an inaccessible page, at an address the
// module must take for a buffer (bits 16 to 31 not all zero).
struct HeaderBuffer {
    testenv::GuardedBuffer buf;
    HeaderBuffer(const void* bytes, size_t size) : buf(size) {
        memcpy(buf.data(), bytes, size);
        EXPECT_NE(reinterpret_cast<uintptr_t>(buf.data()) & 0xFFFF0000u, 0u);
    }
    void* get() const { return buf.data(); }
};

TEST_F(SupportQuery, HandleIsReadWhereItStandsAndLeftEightBytesOn) {
    const std::wstring path = testenv::Fixture(L"three_pages.pdf");
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.IsSupportedW(path.c_str(), f), 1);
    EXPECT_EQ(Position(f), 8u);
    // Not rewound: the next 8 bytes are the end of the first line, no header.
    EXPECT_EQ(api.IsSupportedW(path.c_str(), f), 0);
    EXPECT_EQ(Position(f), 16u);
    CloseHandle(f);
}

TEST_F(SupportQuery, FilesThroughTheirHandles) {
    struct Case {
        const wchar_t* fixture;
        int supported;
    } cases[] = {
        {L"three_pages.pdf", 1},
        {L"a4_one_page.pdf", 1},
        {L"blank_letter.pdf", 1},
        {L"short.pdf", 0},             // "%PDF-1", fewer than 8 bytes
        {L"empty.pdf", 0},
        {L"no_pages.pdf", 0},
        {L"not_a_pdf.txt", 0},
        {L"lowercase_header.pdf", 0},
        {L"after_junk.pdf", 0},        // the header is not at the start
    };
    for (const Case& c : cases) EXPECT_EQ(ByHandle(testenv::Fixture(c.fixture)), c.supported) << testenv::Narrow(c.fixture);
}

TEST_F(SupportQuery, HandleWithoutReadAccessGivesNo) {
    testenv::ScratchDir dir;
    const std::wstring path = dir / L"copy.pdf";
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), path.c_str(), FALSE));
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(api.IsSupportedW(path.c_str(), f), 0);
    CloseHandle(f);
}

TEST_F(SupportQuery, ValuesWithBits16To31ClearAreHandles) {
    const std::wstring path = testenv::Fixture(L"three_pages.pdf");
    // No such handles: the read fails. Read as a buffer, these would fault.
    for (uintptr_t value : {uintptr_t(0x0000000100000000ull), uintptr_t(0)})
        EXPECT_EQ(api.IsSupportedW(path.c_str(), reinterpret_cast<void*>(value)), 0) << std::hex << value;
}

TEST_F(SupportQuery, BufferDecidesWithoutAnyRead) {
    const std::wstring three = testenv::Fixture(L"three_pages.pdf");
    const std::wstring text = testenv::Fixture(L"not_a_pdf.txt");
    const std::wstring noPages = testenv::Fixture(L"no_pages.pdf");
    const std::wstring missing = testenv::Fixture(L"no_such_file.pdf");
    struct Case {
        const char* header;
        const std::wstring* path;
        int supported;
    } cases[] = {
        {"%PDF-1.7", &three, 1},
        {"%PDF", &three, 1},              // only four bytes are looked at
        {"%PDF-1.7", &missing, 1},        // nothing to copy: the header alone decides
        {"%PDF-1.7", &text, 0},           // copied and opened: the engine says no
        {"%PDF-1.7", &noPages, 0},
        {"%pdf-1.7", &three, 0},
        {"%Pdf-1.7", &three, 0},
        {" %PDF-1.", &three, 0},
        {"\xEF\xBB\xBF%PDF-1", &three, 0},
        {"PDF%-1.7", &three, 0},
        {"This is ", &text, 0},
    };
    for (const Case& c : cases) {
        HeaderBuffer buf(c.header, strlen(c.header));
        EXPECT_EQ(api.IsSupportedW(c.path->c_str(), buf.get()), c.supported) << c.header;
    }
}

TEST_F(SupportQuery, ProtectedDocumentIsTakenWithoutAsking) {
    prompttest::PromptDriver driver({});
    for (const wchar_t* name : {L"protected_aes256.pdf", L"protected_rc4.pdf"}) {
        EXPECT_EQ(ByHandle(testenv::Fixture(name)), 1) << testenv::Narrow(name);
        std::string head = "%PDF-1.7";
        HeaderBuffer buf(head.data(), head.size());
        EXPECT_EQ(api.IsSupportedW(testenv::Fixture(name).c_str(), buf.get()), 1);
    }
    EXPECT_EQ(driver.prompts(), 0) << "the support query asked for a password";
    EXPECT_FALSE(testenv::FileExists(testenv::PrivateSettingsPath()));
}

TEST_F(SupportQuery, NarrowPathReachesTheSameFile) {
    testenv::ScratchDir dir;
    // "資料" (documents) in the names: Shift-JIS under code page 932 only.
    const std::wstring good = dir / L"\u8cc7\u6599.pdf";
    const std::wstring empty = dir / L"\u8cc7\u6599\u306a\u3057.pdf";  // no pages
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), good.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(testenv::Fixture(L"no_pages.pdf").c_str(), empty.c_str(), FALSE));
    const std::string head = "%PDF-1.7";
    HeaderBuffer buf(head.data(), head.size());

    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    const std::string goodA = testenv::Narrow(good, 932), emptyA = testenv::Narrow(empty, 932);
    HANDLE f = CreateFileW(good.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(api.IsSupported(goodA.c_str(), f), 1);
    CloseHandle(f);
    // The page count of the very file named decides: the engine opened it.
    EXPECT_EQ(api.IsSupported(emptyA.c_str(), buf.get()), 0);
    EXPECT_EQ(api.IsSupported(goodA.c_str(), buf.get()), 1);

    // The same bytes read under code page 1252 name no file: only the header decides.
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)));
    EXPECT_EQ(api.IsSupported(emptyA.c_str(), buf.get()), 1);
}

TEST_F(SupportQuery, NarrowPathTooLongToWidenIsRefused) {
    const std::string head = "%PDF-1.7";
    HeaderBuffer buf(head.data(), head.size());
    // Up to 259 characters the path is widened; an unreadable name then leaves
    // the header to decide. Beyond, the path is refused.
    for (size_t length : {259u, 260u, 400u}) {
        std::string path = "C:\\" + std::string(length - 7, 'x') + ".pdf";
        ASSERT_EQ(path.size(), length);
        testenv::GuardedBuffer name(length + 1);
        memcpy(name.data(), path.c_str(), length + 1);
        EXPECT_EQ(api.IsSupported(name.as<char>(), buf.get()), length < 260 ? 1 : 0) << length;
    }
}

}  // namespace
