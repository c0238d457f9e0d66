// Plug-in information in both character widths, through the built module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/plugin_api.h"
#include "support/test_env.h"

namespace {

class PluginInfo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override { SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT)); }
    static PluginApi api;
};
PluginApi PluginInfo::api;

struct InfoCase {
    int infono;
    const wchar_t* text;
};

// The file-type name is in the interface language: the katakana name on a
// Japanese interface, English on every other (the suite runs on both).
const wchar_t kJapaneseTypeName[] = L"PDF\u30D5\u30A1\u30A4\u30EB";
const wchar_t* TypeName() { return testenv::JapaneseInterface() ? kJapaneseTypeName : L"PDF file"; }

TEST_F(PluginInfo, WideTableAndNarrowAsciiForms) {
    const InfoCase cases[] = {{0, L"00AM"}, {1, L"morvane by Hesk"}, {2, L"*.pdf"}, {3, TypeName()}};
    for (const InfoCase& c : cases) {
        wchar_t buf[256];
        wmemset(buf, L'#', 256);
        int length = static_cast<int>(wcslen(c.text));
        EXPECT_EQ(api.GetPluginInfoW(c.infono, buf, 256), length) << c.infono;
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[length + 1], L'#') << "wrote past the terminator";
    }
    // The ASCII texts, the English type name among them, are the same bytes
    // in every code page.
    const int asciiTexts = testenv::JapaneseInterface() ? 3 : 4;
    for (int lcid : {0x409, 0x411}) {
        ASSERT_TRUE(SetThreadLocale(MAKELCID(lcid, SORT_DEFAULT)));
        for (int infono = 0; infono < asciiTexts; ++infono) {
            char narrow[256];
            memset(narrow, '#', sizeof narrow);
            const int length = static_cast<int>(wcslen(cases[infono].text));
            EXPECT_EQ(api.GetPluginInfo(infono, narrow, 256), length) << infono << " lcid " << lcid;
            EXPECT_EQ(narrow, testenv::Narrow(cases[infono].text, CP_UTF8)) << lcid;
            EXPECT_EQ(narrow[length + 1], '#') << "wrote past the terminator";
        }
    }
}

TEST_F(PluginInfo, IndexesOutOfRangeLeaveTheBufferAlone) {
    for (int infono : {4, 5, 100, -1, INT_MIN}) {
        wchar_t wide[16];
        wmemset(wide, L'#', 16);
        EXPECT_EQ(api.GetPluginInfoW(infono, wide, 16), 0) << infono;
        for (wchar_t c : wide) EXPECT_EQ(c, L'#');
        char narrow[16];
        memset(narrow, '#', 16);
        EXPECT_EQ(api.GetPluginInfo(infono, narrow, 16), 0) << infono;
        for (char c : narrow) EXPECT_EQ(c, '#');
    }
}

// On a Japanese interface the katakana name in the thread's code page: in 932
// its Shift-JIS form, 11 bytes, in 1252 (no katakana) four substitutes; the
// result counts 7 characters either way.
TEST_F(PluginInfo, JapaneseTypeNameFollowsTheThreadCodePage) {
    if (!testenv::JapaneseInterface()) GTEST_SKIP() << "runs on a Japanese user interface";
    struct Case {
        int lcid;
        const char* bytes;
    } cases[] = {{0x411, "PDF\x83\x74\x83\x40\x83\x43\x83\x8B"}, {0x409, "PDF????"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.lcid, SORT_DEFAULT)));
        char buf[256];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(api.GetPluginInfo(3, buf, 256), 7) << c.lcid;
        EXPECT_STREQ(buf, c.bytes);
        EXPECT_EQ(buf[strlen(c.bytes) + 1], '#') << "wrote past the terminator";
    }
}

TEST_F(PluginInfo, NoBufferLengthWritesPastTheBuffer) {
    for (int lcid : {0x409, 0x411}) {
        ASSERT_TRUE(SetThreadLocale(MAKELCID(lcid, SORT_DEFAULT)));
        for (int infono = 0; infono < 4; ++infono) {
            for (int buflen = 0; buflen <= 20; ++buflen) {
                // The buffer ends at an inaccessible page: an overrun faults.
                testenv::GuardedBuffer wide(buflen * sizeof(wchar_t));
                int got = api.GetPluginInfoW(infono, wide.as<wchar_t>(), buflen);
                if (buflen > 0) {
                    EXPECT_LT(got, buflen);
                    EXPECT_EQ(wide.as<wchar_t>()[got], L'\0');
                } else {
                    EXPECT_EQ(got, 0);
                }
                testenv::GuardedBuffer narrow(buflen);
                got = api.GetPluginInfo(infono, narrow.as<char>(), buflen);
                if (buflen > 0) {
                    EXPECT_LT(strlen(narrow.as<char>()), static_cast<size_t>(buflen));
                }
            }
        }
    }
    EXPECT_EQ(api.GetPluginInfoW(0, nullptr, 16), 0);
    EXPECT_EQ(api.GetPluginInfo(0, nullptr, 16), 0);
}

TEST_F(PluginInfo, ShortBufferGetsATerminatedPrefix) {
    wchar_t wide[4];
    EXPECT_EQ(api.GetPluginInfoW(1, wide, 4), 3);
    EXPECT_STREQ(wide, L"mor");
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    char narrow[5];
    char six[6];
    if (!testenv::JapaneseInterface()) {
        EXPECT_EQ(api.GetPluginInfo(3, narrow, 5), 4);
        EXPECT_STREQ(narrow, "PDF ");
        return;
    }
    // A double-byte character is never split.
    EXPECT_EQ(api.GetPluginInfo(3, narrow, 5), 3);
    EXPECT_STREQ(narrow, "PDF");
    EXPECT_EQ(api.GetPluginInfo(3, six, 6), 4);
    EXPECT_STREQ(six, "PDF\x83\x74");
}

}  // namespace
