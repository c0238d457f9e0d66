// Passwords with letters outside ASCII, through the built module: a password
// written into the settings file by hand is narrow text in the ANSI code page,
// the prompt takes any text, and the engine reads an AES-256 password as UTF-8
// and an older RC4 one as the bytes its maker wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

// "秘密" in code page 932; "café" and "5€" in code page 1252.
const char kKanjiCp932[] = "\x94\xe9\x96\xa7";
const char kCafeCp1252[] = "caf\xe9";
const char kEuroCp1252[] = "5\x80";
const wchar_t kCyrillic[] = L"\u043f\u0430\u0440\u043e\u043b\u044c";  // "пароль": in no Western code page

class PasswordEncoding : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError();
        ASSERT_TRUE(api.GetArchiveInfoW && api.IsSupportedW);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }

    // A plain value under pw: used unchanged as the remembered password.
    static void Remember(const std::string& password) {
        std::string ini = "[SystemSetting]\r\npw=" + password + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
    }
    // GetArchiveInfoW's result, and the number of members listed.
    static int List(const wchar_t* fixture, int* members) {
        HLOCAL h = nullptr;
        int rc = api.GetArchiveInfoW(testenv::Fixture(fixture).c_str(), 0, 0, &h);
        *members = 0;
        if (h) {
            for (const auto* entry = static_cast<const HostEntryW*>(h); entry->method[0]; ++entry) ++*members;
            LocalFree(h);
        }
        return rc;
    }
    static PluginApi api;
};
PluginApi PasswordEncoding::api;

TEST_F(PasswordEncoding, RememberedPasswordInTheThreadCodePageOpens) {
    struct Case {
        LCID locale;
        const char* remembered;   // bytes in that locale's ANSI code page
        const wchar_t* fixture;
        const char* why;
    } cases[] = {
        {0x411, kKanjiCp932, L"protected_aes256_kanji.pdf", "AES-256 takes the password as UTF-8"},
        {0x411, kKanjiCp932, L"protected_rc4_cp932.pdf", "an older document made with the code-page bytes"},
        {0x409, kEuroCp1252, L"protected_aes256_euro.pdf", "AES-256 takes the password as UTF-8"},
        {0x409, kCafeCp1252, L"protected_aes256_cafe.pdf", "a Latin-1 password, which the engine also takes"},
        {0x409, "secret", L"protected_aes256.pdf", "ASCII is the same in every form"},
        {0x409, "secret", L"protected_rc4.pdf", "ASCII is the same in every form"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.fixture) + ": " + c.why);
        Remember(c.remembered);
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.locale, SORT_DEFAULT)));
        testenv::PromptWatcher watcher(GetCurrentThreadId());  // cancels any prompt
        int members = -1;
        EXPECT_EQ(List(c.fixture, &members), 0);
        EXPECT_EQ(members, 3);
        EXPECT_EQ(watcher.prompts(), 0) << "asked although the remembered password is right";
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
    }
}

TEST_F(PasswordEncoding, WrongRememberedPasswordStillAsks) {
    // Neither the converted form nor the bytes open it: the prompt comes, once.
    ASSERT_TRUE(SetThreadLocale(MAKELCID(0x411, SORT_DEFAULT)));
    Remember("\x94\xe9");  // "秘" alone
    for (const wchar_t* fixture : {L"protected_aes256_kanji.pdf", L"protected_rc4_cp932.pdf"}) {
        SCOPED_TRACE(testenv::Narrow(fixture));
        testenv::PromptWatcher watcher(GetCurrentThreadId());
        int members = -1;
        EXPECT_EQ(List(fixture, &members), 2);
        EXPECT_EQ(watcher.prompts(), 1);
    }
}

// What the user confirmed in the prompt, typed as narrow text in the system's
// ANSI code page or as wide text, opens the document, is remembered, and opens
// it again unasked.
class TypedPassword : public PasswordEncoding {
protected:
    void TypedOpens(UINT acp, LCID locale, const char* typed, const wchar_t* fixture) {
        TypedOpens(acp, locale, testenv::PromptReply{true, typed}, fixture);
    }
    void TypedOpens(UINT acp, LCID locale, const wchar_t* typed, const wchar_t* fixture) {
        TypedOpens(acp, locale, testenv::PromptReply{true, std::wstring(typed)}, fixture);
    }
    void TypedOpens(UINT acp, LCID locale, const testenv::PromptReply& typed, const wchar_t* fixture) {
        if (GetACP() != acp) GTEST_SKIP() << "needs the ANSI code page " << acp << "; it is " << GetACP();
        SCOPED_TRACE(testenv::Narrow(fixture));
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        ASSERT_TRUE(SetThreadLocale(MAKELCID(locale, SORT_DEFAULT)));
        int members = -1;
        {
            testenv::PromptWatcher watcher(GetCurrentThreadId(), [&](HWND) { return typed; });
            EXPECT_EQ(List(fixture, &members), 0);
            EXPECT_EQ(members, 3);
            EXPECT_EQ(watcher.prompts(), 1);
            EXPECT_FALSE(watcher.forced());
        }
        testenv::PromptWatcher watcher(GetCurrentThreadId());
        EXPECT_EQ(List(fixture, &members), 0) << "the remembered password no longer opens it";
        EXPECT_EQ(watcher.prompts(), 0);
        // Remembered in the protected form, not in the clear.
        const std::vector<unsigned char> ini = testenv::ReadFileBytes(testenv::PrivateSettingsPath());
        const std::string text(ini.begin(), ini.end());
        EXPECT_NE(text.find("pw=dpapi"), std::string::npos) << text;
        if (!typed.wide.empty()) {
            EXPECT_EQ(text.find(testenv::Narrow(typed.wide, CP_UTF8)), std::string::npos);
        }
    }
};

TEST_F(TypedPassword, WesternUnderCodePage1252) {
    TypedOpens(1252, 0x409, kEuroCp1252, L"protected_aes256_euro.pdf");
    TypedOpens(1252, 0x409, kCafeCp1252, L"protected_aes256_cafe.pdf");
    // Letters the code page lacks: typed as wide text, as a keyboard does.
    TypedOpens(1252, 0x409, kCyrillic, L"protected_aes256_cyrillic.pdf");
    TypedOpens(1252, 0x409, L"5\u20ac", L"protected_aes256_euro.pdf");
}

TEST_F(TypedPassword, JapaneseUnderCodePage932) {
    for (const wchar_t* fixture : {L"protected_aes256_kanji.pdf", L"protected_rc4_cp932.pdf"}) {
        TypedOpens(932, 0x411, kKanjiCp932, fixture);
        TypedOpens(932, 0x411, L"\u79d8\u5bc6", fixture);
    }
    TypedOpens(932, 0x411, kCyrillic, L"protected_aes256_cyrillic.pdf");
}

}  // namespace
