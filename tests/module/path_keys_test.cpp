// Two files whose names a linguistic comparison takes for the same: each is
// listed and extracted as itself, whatever was listed before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

// Copies two different documents under names that differ only by code units, lists one and then
// extracts the other, and checks that the page written belongs to the document asked for. The
// reference bytes come from PageZeroAlone. All calls go through one module loaded for the whole
// suite, so whatever it keeps between calls carries over from case to case.
class PathKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "[UserSetting]\r\ndpi=20\r\n")) << GetLastError();
    }
    static void TearDownTestSuite() { api.Unload(); }

    // The image of page 0 of path when nothing else is cached.
    static std::string PageZeroAlone(const std::wstring& path) {
        HLOCAL listing = nullptr;
        EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 0);
        LocalFree(listing);
        HLOCAL image = nullptr;
        // With 0x100 the destination argument is the address of a handle that receives the image
        // in memory, not a folder path.
        EXPECT_EQ(api.GetFileW(path.c_str(), 0, reinterpret_cast<LPWSTR>(&image), 0x100, nullptr, 0), 0);
        // A null handle gives an empty string, which the caller's ASSERT_FALSE catches.
        std::string bytes(static_cast<const char*>(image), image ? LocalSize(image) : 0);
        LocalFree(image);
        return bytes;
    }
    static PluginApi api;
};
PluginApi PathKeys::api;

TEST_F(PathKeys, LinguisticallyEqualNamesAreDifferentFiles) {
    struct Case {
        const wchar_t* listed;
        const wchar_t* extracted;
    } cases[] = {
        {L"stra\u00dfe", L"strasse"},
        {L"strasse", L"stra\u00dfe"},
        {L"soft\u00adhyphen", L"softhyphen"},
        {L"\u00c5sa", L"A\u030asa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.extracted, CP_UTF8));
        testenv::ScratchDir dir, out;
        const std::wstring listed = dir / (std::wstring(c.listed) + L".pdf");
        const std::wstring extracted = dir / (std::wstring(c.extracted) + L".pdf");
        ASSERT_TRUE(CopyFileW(testenv::Fixture(L"three_pages.pdf").c_str(), listed.c_str(), TRUE));
        // TRUE refuses to overwrite, so this copy fails if the file system takes the two names for
        // one.
        ASSERT_TRUE(CopyFileW(testenv::Fixture(L"a4_one_page.pdf").c_str(), extracted.c_str(), TRUE));
        // Taken before the other file is listed, so that listed is the last document seen when
        // extracted is requested by path below.
        const std::string expected = PageZeroAlone(extracted);
        ASSERT_FALSE(expected.empty());

        HLOCAL listing = nullptr;
        ASSERT_EQ(api.GetArchiveInfoW(listed.c_str(), 0, 0, &listing), 0);
        LocalFree(listing);
        ASSERT_EQ(api.GetFileW(extracted.c_str(), 0, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 0);
        // Must precede the second extraction, which adds another bitmap to out; for the first case
        // the only file here is strasse000.bmp.
        EXPECT_EQ(testenv::FilesIn(out.path()), std::vector<std::wstring>{std::wstring(c.extracted) + L"000.bmp"});
        std::vector<unsigned char> written = testenv::ReadFileBytes(out / (std::wstring(c.extracted) + L"000.bmp"));
        EXPECT_TRUE(std::string(written.begin(), written.end()) == expected) << "another document's page";
        // And the file listed first is still its own.
        EXPECT_EQ(api.GetFileW(listed.c_str(), 0, const_cast<LPWSTR>(out.path().c_str()), 0, nullptr, 0), 0);
        EXPECT_TRUE(testenv::FileExists(out / (std::wstring(c.listed) + L"000.bmp")));
    }
}

}  // namespace
