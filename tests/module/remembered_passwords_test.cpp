// Passwords that opened a document stay remembered: a password mistyped for
// one document does not cost the password of another.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

namespace {

class RememberedPasswords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    void TearDown() override {
        api.Unload();
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }

    // Lists the fixture; a prompt, when one comes, is answered with typed
    // (null: cancelled). Gives GetArchiveInfoW's result; prompts counts the prompts.
    int List(const wchar_t* fixture, const wchar_t* typed, int* prompts) {
        testenv::PromptWatcher watcher(GetCurrentThreadId(), [typed](HWND) {
            return typed ? testenv::PromptReply{true, std::wstring(typed)} : testenv::PromptReply{};
        });
        HLOCAL h = nullptr;
        int result = api.GetArchiveInfoW(testenv::Fixture(fixture).c_str(), 0, 0, &h);
        if (h) LocalFree(h);
        *prompts = watcher.prompts();
        return result;
    }
    PluginApi api;
};

const wchar_t kSecret[] = L"protected_aes256.pdf";     // "secret"
const wchar_t kRussian[] = L"protected_aes256_cyrillic.pdf";  // "пароль"
const wchar_t kEuro[] = L"protected_aes256_euro.pdf";  // "5€"

TEST_F(RememberedPasswords, AMistypedPasswordLosesNoneThatOpenedADocument) {
    struct Step {
        const wchar_t* fixture;
        const wchar_t* typed;  // answer to the prompt; null: no prompt expected
        int result;
        const char* what;
    } steps[] = {
        {kSecret, L"secret", 0, "typed right"},
        {kRussian, L"\u043f\u0430\u0440\u043e\u043b\u044c", 0, "typed right"},
        {kEuro, L"5e", 2, "mistyped"},
        {kSecret, nullptr, 0, "opened unasked after the typo"},
        {kRussian, nullptr, 0, "opened unasked after the typo"},
        {kEuro, L"5\u20ac", 0, "typed right"},
        {kSecret, nullptr, 0, "opened unasked"},
        {kRussian, nullptr, 0, "opened unasked"},
        {kEuro, nullptr, 0, "opened unasked"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testenv::Narrow(s.fixture) + ": " + s.what);
        int prompts = -1;
        EXPECT_EQ(List(s.fixture, s.typed, &prompts), s.result);
        EXPECT_EQ(prompts, s.typed ? 1 : 0);
    }

    // Every one in the protected form; none in the clear.
    const std::vector<unsigned char> bytes = testenv::ReadFileBytes(testenv::PrivateSettingsPath());
    const std::string ini(bytes.begin(), bytes.end());
    for (const char* key : {"\r\npw=dpapi", "\r\npw01=dpapi", "\r\npw02=dpapi", "\r\npw03=dpapi"})
        EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
    EXPECT_EQ(ini.find("pw04"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("secret"), std::string::npos);
}

// The value pw holds in the form an earlier release stored it: the password's
// bytes in the ANSI code page, protected, after the marker "dpapi:".
std::string EarlierReleaseValue(const std::string& password) {
    DATA_BLOB plain = {static_cast<DWORD>(password.size()), reinterpret_cast<BYTE*>(const_cast<char*>(password.data()))};
    DATA_BLOB blob = {};
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob)) return "";
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    std::string base64;
    if (CryptBinaryToStringA(blob.pbData, blob.cbData, flags, nullptr, &chars)) {
        base64.assign(chars, '\0');
        if (!CryptBinaryToStringA(blob.pbData, blob.cbData, flags, &base64[0], &chars)) chars = 0;
        base64.resize(chars);
    }
    LocalFree(blob.pbData);
    return base64.empty() ? "" : "dpapi:" + base64;
}

// A pw that did not come from this module's prompt (stored by an earlier
// release, or written by hand) is kept when a prompt for another document
// replaces it, whether that prompt was answered right or mistyped.
TEST_F(RememberedPasswords, APasswordFromBeforeIsKeptWhenThePromptReplacesIt) {
    const std::string earlier = EarlierReleaseValue("secret");
    ASSERT_FALSE(earlier.empty());
    struct Case {
        const char* what;
        std::string pw;
        const wchar_t* typed;  // for the other document
        int result;
    } cases[] = {
        {"an earlier release's, then typed right", earlier, L"5\u20ac", 0},
        {"an earlier release's, then mistyped", earlier, L"5e", 2},
        {"written by hand, then typed right", "secret", L"5\u20ac", 0},
        {"written by hand, then mistyped", "secret", L"5e", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string ini = "[SystemSetting]\r\npw=" + c.pw + "\r\n";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        int prompts = -1;
        EXPECT_EQ(List(kEuro, c.typed, &prompts), c.result);
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(List(kSecret, nullptr, &prompts), 0);
        EXPECT_EQ(prompts, 0) << "the password held before was lost";
        const std::vector<unsigned char> bytes = testenv::ReadFileBytes(testenv::PrivateSettingsPath());
        const std::string now(bytes.begin(), bytes.end());
        EXPECT_EQ(now.find("secret"), std::string::npos) << "in the clear:\n" << now;
    }
}

// Forgotten by hand: with the pw lines deleted, every document asks again.
TEST_F(RememberedPasswords, DeletingThePasswordLinesForgetsThem) {
    int prompts = -1;
    ASSERT_EQ(List(kSecret, L"secret", &prompts), 0);
    ASSERT_EQ(List(kEuro, L"5\u20ac", &prompts), 0);
    const std::vector<unsigned char> bytes = testenv::ReadFileBytes(testenv::PrivateSettingsPath());
    std::string ini(bytes.begin(), bytes.end()), kept;
    for (size_t start = 0; start < ini.size();) {
        size_t end = ini.find("\r\n", start);
        end = end == std::string::npos ? ini.size() : end + 2;
        const std::string line = ini.substr(start, end - start);
        if (line.compare(0, 2, "pw") != 0) kept += line;
        start = end;
    }
    ASSERT_NE(kept, ini);
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), kept.data(), kept.size()));
    for (const wchar_t* fixture : {kSecret, kEuro}) {
        EXPECT_EQ(List(fixture, nullptr, &prompts), 2);
        EXPECT_EQ(prompts, 1);
    }
}

}  // namespace
