// Calls that give the module no text where a path would be: a memory image as
// the source (input kinds other than a file), a null member name. The module
// answers without reading past what it was given.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

HLOCAL const kUntouched = reinterpret_cast<HLOCAL>(static_cast<uintptr_t>(0x5eed0000));

class Hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=20\r\n")) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }
    static PluginApi api;
};
PluginApi Hostile::api;

// A memory image without a single zero byte, right before an inaccessible page:
// reading it as a string runs into that page.
struct MemoryImage {
    testenv::GuardedBuffer buffer{4096};
    MemoryImage() { memset(buffer.data(), 'A', buffer.size()); }
    LPCSTR narrow() const { return buffer.as<const char>(); }
    LPCWSTR wide() const { return buffer.as<const wchar_t>(); }
};

TEST_F(Hostile, MemoryImagesAreNotServedAndNotRead) {
    MemoryImage image, dest;
    for (unsigned flag : {1u, 2u, 3u, 4u, 7u, 0x101u, 0x201u}) {
        SCOPED_TRACE(flag);
        // The listing handle is set to null, as on every failure, in both forms.
        HLOCAL h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfo(image.narrow(), image.buffer.size(), flag, &h), -1);
        EXPECT_EQ(h, nullptr);
        h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfoW(image.wide(), image.buffer.size(), flag, &h), -1);
        EXPECT_EQ(h, nullptr);

        HostEntryA narrow;
        memset(&narrow, 0x5A, sizeof narrow);
        const HostEntryA narrowBefore = narrow;
        EXPECT_EQ(api.GetFileInfo(image.narrow(), image.buffer.size(), dest.narrow(), flag, &narrow), -1);
        EXPECT_EQ(memcmp(&narrow, &narrowBefore, sizeof narrow), 0);
        HostEntryW wide;
        memset(&wide, 0x5A, sizeof wide);
        const HostEntryW wideBefore = wide;
        EXPECT_EQ(api.GetFileInfoW(image.wide(), image.buffer.size(), dest.wide(), flag, &wide), -1);
        EXPECT_EQ(memcmp(&wide, &wideBefore, sizeof wide), 0);

        // dest is a folder name or a handle address as bit 8 says; a folder
        // name without its terminator is not read either.
        HLOCAL out = kUntouched;
        LPSTR narrowDest = (flag & 0x100) ? reinterpret_cast<LPSTR>(&out) : const_cast<LPSTR>(dest.narrow());
        LPWSTR wideDest = (flag & 0x100) ? reinterpret_cast<LPWSTR>(&out) : const_cast<LPWSTR>(dest.wide());
        EXPECT_EQ(api.GetFile(image.narrow(), 0, narrowDest, flag, nullptr, 0), -1);
        EXPECT_EQ(api.GetFileW(image.wide(), 0, wideDest, flag, nullptr, 0), -1);
        EXPECT_EQ(out, kUntouched);
    }
}

// A null member name names no member, in either form: -1, the record as the host left it.
TEST_F(Hostile, NullMemberNameIsNoMember) {
    const std::wstring path = testenv::Fixture(L"three_pages.pdf");
    for (unsigned flag : {0u, 1u}) {
        SCOPED_TRACE(flag);
        HostEntryW wide;
        memset(&wide, 0x5A, sizeof wide);
        const HostEntryW wideBefore = wide;
        EXPECT_EQ(api.GetFileInfoW(path.c_str(), 0, nullptr, flag, &wide), -1);
        EXPECT_EQ(memcmp(&wide, &wideBefore, sizeof wide), 0);

        HostEntryA narrow;
        memset(&narrow, 0x5A, sizeof narrow);
        const HostEntryA narrowBefore = narrow;
        EXPECT_EQ(api.GetFileInfo(testenv::Narrow(path).c_str(), 0, nullptr, flag, &narrow), -1);
        EXPECT_EQ(memcmp(&narrow, &narrowBefore, sizeof narrow), 0);
    }
}

// Null where the module would store its answer: -1 in every form, with no
// document work done (the protected document's prompt would show it) and
// nothing written.
TEST_F(Hostile, NullOutputArgumentsAreNotServed) {
    const std::wstring path = testenv::Fixture(L"protected_aes256.pdf");
    const std::string pathA = testenv::Narrow(path);
    testenv::ScratchDir out;
    struct Row {
        const char* call;
        std::function<int()> run;
    };
    const Row rows[] = {
        {"GetArchiveInfoW", [&] { return api.GetArchiveInfoW(path.c_str(), 0, 0, nullptr); }},
        {"GetArchiveInfo", [&] { return api.GetArchiveInfo(pathA.c_str(), 0, 0, nullptr); }},
        {"GetFileInfoW", [&] { return api.GetFileInfoW(path.c_str(), 0, L"protected_aes256000.bmp", 0, nullptr); }},
        {"GetFileInfo", [&] { return api.GetFileInfo(pathA.c_str(), 0, "protected_aes256000.bmp", 0, nullptr); }},
        {"GetFileW to memory", [&] { return api.GetFileW(path.c_str(), 0, nullptr, 0x100, nullptr, 0); }},
        {"GetFile to memory", [&] { return api.GetFile(pathA.c_str(), 0, nullptr, 0x100, nullptr, 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        testenv::PromptWatcher watcher(GetCurrentThreadId());
        EXPECT_EQ(row.run(), -1);
        EXPECT_EQ(watcher.prompts(), 0) << "document work was done";
        EXPECT_TRUE(testenv::WorkingFiles().empty());
        EXPECT_TRUE(testenv::FilesIn(out.path()).empty());
    }
}

// An archive offset that no file can hold points at no document: 2, as for
// any offset without a PDF header, in every form; the listing handle is null
// and the record keeps only the name asked for. In a 64-bit host those are
// the offsets beyond 32 bits and below zero; in a 32-bit one, whose offset has
// only 32 bits, those below zero (from 2^31 up, read unsigned).
TEST_F(Hostile, OffsetsBeyondAnyFileAreNoDocument) {
    const std::wstring path = testenv::Fixture(L"three_pages.pdf");
    const std::string pathA = testenv::Narrow(path);
#ifdef _WIN64
    const LONG_PTR offsets[] = {static_cast<LONG_PTR>(0x100000000), static_cast<LONG_PTR>(0x7FFFFFFF00000000),
                                static_cast<LONG_PTR>(-1)};
#else
    const LONG_PTR offsets[] = {static_cast<LONG_PTR>(0x80000000u), static_cast<LONG_PTR>(0xFFFFFF00u),
                                static_cast<LONG_PTR>(-1)};
#endif
    for (LONG_PTR len : offsets) {
        SCOPED_TRACE(len);
        HLOCAL h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), len, 0, &h), 2);
        EXPECT_EQ(h, nullptr);
        h = kUntouched;
        EXPECT_EQ(api.GetArchiveInfo(pathA.c_str(), len, 0, &h), 2);
        EXPECT_EQ(h, nullptr);
        HostEntryW wide{};
        EXPECT_EQ(api.GetFileInfoW(path.c_str(), len, L"three_pages001.bmp", 0, &wide), 2);
        EXPECT_EQ(wide.position, 0u);
        HostEntryA narrow{};
        EXPECT_EQ(api.GetFileInfo(pathA.c_str(), len, "three_pages001.bmp", 0, &narrow), 2);
        EXPECT_EQ(narrow.position, 0u);
    }
}

}  // namespace
