// The settings file beside the module: scale and remembered password.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "plugin/module.h"
#include "settings/settings.h"
#include "support/test_env.h"

namespace {

std::string IniPath() {
    char path[MAX_PATH];
    EXPECT_TRUE(SettingsFilePath(path));
    return path;
}

std::string Remembered() {
    Password password;
    ReadRememberedPassword(password);
    return password.text;
}

std::string RawValue(const char* section, const char* key) {
    std::string value(1 << 16, '\0');
    DWORD n = GetPrivateProfileStringA(section, key, "", &value[0], static_cast<DWORD>(value.size()),
                                       IniPath().c_str());
    value.resize(n);
    return value;
}

void WriteRaw(const char* section, const char* key, const std::string& value) {
    ASSERT_TRUE(WritePrivateProfileStringA(section, key, value.c_str(), IniPath().c_str()));
}

std::string FileText() {
    auto bytes = testenv::ReadFileBytes(testenv::Widen(IniPath()));
    return std::string(bytes.begin(), bytes.end());
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        g_moduleHandle = GetModuleHandleW(nullptr);
        DeleteFileA(IniPath().c_str());
    }
    void TearDown() override { DeleteFileA(IniPath().c_str()); }
};

TEST_F(Settings, PathIsTheModulePathWithIniExtension) {
    char module[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
    ASSERT_GT(n, 4u);
    std::string expected(module, n);
    expected = expected.substr(0, expected.rfind('.')) + ".ini";
    EXPECT_EQ(IniPath(), expected);
}

TEST_F(Settings, NoFileGivesDefaultScaleAndEmptyPassword) {
    EXPECT_EQ(ReadDpi(), 300u);
    EXPECT_EQ(Remembered(), "");
    EXPECT_FALSE(testenv::FileExists(testenv::Widen(IniPath())));
}

TEST_F(Settings, ScaleIsReadOnEveryUse) {
    for (unsigned dpi : {150u, 600u, 0u, 300u, 72u}) {
        WriteRaw("UserSetting", "dpi", std::to_string(dpi));
        EXPECT_EQ(ReadDpi(), dpi);
    }
}

TEST_F(Settings, PasswordSectionWithoutScaleKeepsDefault) {
    StoreRememberedPassword("secret");
    EXPECT_EQ(ReadDpi(), 300u);
}

TEST_F(Settings, PlainValueIsUsedAsTyped) {
    WriteRaw("SystemSetting", "pw", "secret");
    EXPECT_EQ(Remembered(), "secret");
}

TEST_F(Settings, LongPlainValueIsCutTo259Bytes) {
    std::string typed;
    for (int i = 0; i < 400; ++i) typed += static_cast<char>('a' + i % 26);
    WriteRaw("SystemSetting", "pw", typed);
    EXPECT_EQ(Remembered(), typed.substr(0, 259));
}

TEST_F(Settings, StoredPasswordRoundTripsAndIsNeverInTheClear) {
    const std::string samples[] = {
        "secret",
        "pass word with spaces ",
        "\"quoted\"",
        "semi;colon=equals[brackets]",
        "\x82\xa0\x82\xa2\x93\xfa\x96\x7b",  // non-ASCII bytes (Shift_JIS text)
    };
    for (const std::string& password : samples) {
        StoreRememberedPassword(password.c_str());
        EXPECT_EQ(Remembered(), password);
        EXPECT_EQ(FileText().find(password), std::string::npos) << password;
        EXPECT_NE(RawValue("SystemSetting", "pw"), password);
    }
}

TEST_F(Settings, StoreReplacesTheEarlierPassword) {
    StoreRememberedPassword("first");
    StoreRememberedPassword("second");
    EXPECT_EQ(Remembered(), "second");
    WriteRaw("SystemSetting", "pw", "typed by hand");
    StoreRememberedPassword("third");
    EXPECT_EQ(Remembered(), "third");
}

TEST_F(Settings, StoringAnEmptyPasswordRemembersEmpty) {
    StoreRememberedPassword("earlier");
    StoreRememberedPassword("");
    EXPECT_EQ(Remembered(), "");
}

TEST_F(Settings, LongestPasswordRoundTripsThroughAValueLongerThanAPath) {
    std::string password;
    for (int i = 0; i < 259; ++i) password += static_cast<char>('A' + i % 26);
    StoreRememberedPassword(password.c_str());
    EXPECT_GT(RawValue("SystemSetting", "pw").size(), 260u);
    EXPECT_EQ(Remembered(), password);
}

TEST_F(Settings, OnlyTheFirst259BytesAreStored) {
    std::string password(300, 'x');
    password[258] = 'y';
    password[259] = 'z';
    StoreRememberedPassword(password.c_str());
    EXPECT_EQ(Remembered(), password.substr(0, 259));
}

TEST_F(Settings, DamagedOrForeignProtectedValuesGiveEmpty) {
    StoreRememberedPassword("secret");
    std::string good = RawValue("SystemSetting", "pw");
    ASSERT_GT(good.size(), 40u);
    size_t colon = good.find(':');
    ASSERT_NE(colon, std::string::npos);
    std::string marker = good.substr(0, colon + 1);

    // One character changed in the encrypted data, one in the signature after it.
    auto flip = [&](size_t fromEnd) {
        std::string value = good;
        char& c = value[value.size() - fromEnd];
        c = c == 'A' ? 'B' : 'A';
        return value;
    };
    std::string cut = good.substr(0, colon + 1 + (good.size() - colon) / 2);
    std::string tail = good.substr(0, good.size() - 8);  // last bytes of the blob gone

    const std::string damaged[] = {
        flip(40),
        flip(10),
        cut,
        tail,
        marker,
        marker + "!!!! not base64 ****",
        marker + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        marker + "c2VjcmV0",  // "secret" itself in base64, not a protected blob
    };
    for (const std::string& value : damaged) {
        WriteRaw("SystemSetting", "pw", value);
        EXPECT_EQ(Remembered(), "") << value;
    }
}

}  // namespace

namespace {

void WriteIniText(const std::string& text) {
    ASSERT_TRUE(testenv::WriteFileBytes(testenv::Widen(IniPath()), text.data(), text.size()));
}

// Fast mode reads [UserSetting] once; every value must come out as the two
// readers of their own give it.
TEST_F(Settings, OneReadOfTheUserSettingsGivesWhatEachReaderGives) {
    const char* const dpiValues[] = {
        "300", "150", " 600 ", "0", "-300", "4294967295", "4294967296", "99999999999", "abc", "150ppi", "0x12C",
        "0X12c", "0o17", "0b101", "+72", "\"600\"", "'1250'", "\"600", "", "  ", "1e3", "12345678901234567890123456789012",
    };
    const char* const fastValues[] = {"1", "0", " 1", "\"1\"", "'1'", "10", "01", "1x", "yes", "", "2", "-1", "1 "};
    std::vector<std::string> texts = {"", "[Other]\r\ndpi=150\r\nfast=1\r\n", "[UserSetting]\r\n",
                                      "[usersetting]\r\nDPI=72\r\nFast=1\r\n",
                                      "[UserSetting]\r\ndpi=150\r\ndpi=600\r\nfast=1\r\nfast=0\r\n",
                                      "[UserSetting]\r\n; dpi=72\r\nfast\r\n=1\r\ndpi =  90\r\n"};
    for (const char* dpi : dpiValues) texts.push_back(std::string("[UserSetting]\r\ndpi=") + dpi + "\r\n");
    for (const char* fast : fastValues)
        texts.push_back(std::string("[UserSetting]\r\ndpi=200\r\nfast=") + fast + "\r\n[SystemSetting]\r\npw=x\r\n");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WriteIniText(text);
        UserSettings both = ReadUserSettings();
        EXPECT_EQ(both.dpi, ReadDpi());
        EXPECT_EQ(both.fast, ReadFastMode());
    }
    DeleteFileA(IniPath().c_str());
    UserSettings none = ReadUserSettings();
    EXPECT_EQ(none.dpi, 300u);
    EXPECT_FALSE(none.fast);
}

}  // namespace
