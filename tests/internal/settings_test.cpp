// The settings file beside the module: scale, remembered password and the
// passwords kept after it.
#include <gtest/gtest.h>
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "interface/module.h"
#include "settings/settings.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

// Gets the path from the code under test, so the helpers and the module work on the same file.
// SetUp fills in g_moduleHandle before the first call.
std::wstring IniPath() {
    wchar_t path[MAX_PATH];
    EXPECT_TRUE(SettingsFilePath(path));
    return path;
}

// Takes the way the module itself takes, so a protected value comes back as the text that was
// stored.
std::wstring Remembered() {
    Password password;
    ReadRememberedPassword(password);
    return password.text;
}

// The kept passwords, pw01 first.
std::vector<std::wstring> Kept() {
    KeptPasswords kept;
    kept.Read();
    std::vector<std::wstring> list;
    for (int i = 0; i < kept.count(); ++i) {
        Password password;
        kept.Get(i, password);
        // Gaps and values that cannot be read come back empty and are left out. A position in the
        // result is therefore a rank among the usable passwords, not a key number.
        if (password.text[0]) list.push_back(password.text);
    }
    return list;
}

// Reads the value as it stands in the file, without decoding it. The buffer of 65536 characters
// leaves ample room for protected values. A missing key and an empty value both give an empty
// string.
std::wstring RawValue(const wchar_t* section, const wchar_t* key) {
    std::wstring value(1 << 16, L'\0');
    DWORD n = GetPrivateProfileStringW(section, key, L"", &value[0], static_cast<DWORD>(value.size()),
                                       IniPath().c_str());
    // The count returned leaves out the terminator, so the string ends right after the value.
    value.resize(n);
    return value;
}

// Sets a value the way a hand edit would, past the module's own writer. A failed ASSERT returns
// from this helper only, and the calling test goes on.
void WriteRaw(const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value.c_str(), IniPath().c_str()));
}

std::string FileText() {
    auto bytes = testenv::ReadFileBytes(IniPath());
    return std::string(bytes.begin(), bytes.end());
}

// Replaces the whole file byte for byte. The test thus decides the encoding, the byte-order mark
// and the line order, which WriteRaw leaves to Windows.
void WriteIniText(const std::string& text) {
    ASSERT_TRUE(testenv::WriteFileBytes(IniPath(), text.data(), text.size()));
}

// The text in every form a file could hold it in the clear.
void ExpectNotInTheClear(const std::wstring& password) {
    // Searches the raw bytes rather than the parsed values, so the password would also be found in
    // a comment, another key or a leftover line.
    const std::string file = FileText();
    const std::string utf16(reinterpret_cast<const char*>(password.data()), password.size() * sizeof(wchar_t));
    for (const std::string& form : {testenv::Narrow(password, CP_UTF8), utf16, testenv::Narrow(password, CP_ACP)})
        EXPECT_EQ(file.find(form), std::string::npos) << testenv::Narrow(password, CP_UTF8);
}

// All these tests share one real file beside the test program, so it is deleted before and after
// each of them, and no test sees another's settings.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        g_moduleHandle = GetModuleHandleW(nullptr);
        // Bytes in the ANSI code page are read by the thread's locale. The tests start from US
        // English, whose code page is 1252, whatever the machine is set to.
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        DeleteFileW(IniPath().c_str());
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave another locale behind, so it is put back
        // here too.
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
        DeleteFileW(IniPath().c_str());
    }
};

TEST_F(Settings, PathIsTheModulePathWithIniExtension) {
    wchar_t module[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // Makes sure there is a path with room for a name and a four-character extension such as
    // ".exe" before the last dot is looked up.
    ASSERT_GT(n, 4u);
    std::wstring expected(module, n);
    expected = expected.substr(0, expected.rfind(L'.')) + L".ini";
    EXPECT_EQ(IniPath(), expected);
}

TEST_F(Settings, NoFileGivesDefaultScaleAndEmptyPassword) {
    EXPECT_EQ(ReadUserSettings().dpi(), 300u);
    EXPECT_EQ(Remembered(), L"");
    EXPECT_TRUE(Kept().empty());
    EXPECT_FALSE(testenv::FileExists(IniPath()));
}

TEST_F(Settings, ScaleIsReadOnEveryUse) {
    for (unsigned dpi : {150u, 600u, 0u, 300u, 72u}) {
        WriteRaw(L"UserSetting", L"dpi", std::to_wstring(dpi));
        EXPECT_EQ(ReadUserSettings().dpi(), dpi);
    }
}

TEST_F(Settings, PasswordSectionWithoutScaleKeepsDefault) {
    StoreRememberedPassword(L"secret");
    EXPECT_EQ(ReadUserSettings().dpi(), 300u);
}

TEST_F(Settings, PlainValueIsUsedAsTyped) {
    WriteRaw(L"SystemSetting", L"pw", L"secret");
    EXPECT_EQ(Remembered(), L"secret");
}

// A value written by hand in the ANSI code page means what its bytes say in
// the calling thread's code page; in a Unicode file, what it says.
TEST_F(Settings, PlainValueWrittenByHandInAnyEncoding) {
    // The UTF-16 text contains zero bytes, so its length is given outright: 2 bytes of byte-order
    // mark and 24 units of 2 bytes make 50. Without the length the string would end at the first
    // zero.
    struct Case {
        LCID locale;
        std::string file;
        std::wstring password;
    } cases[] = {
        {0x409, "[SystemSetting]\r\npw=caf\xe9\r\n", L"caf\u00e9"},
        {0x411, "[SystemSetting]\r\npw=\x94\xe9\x96\xa7\r\n", L"\u79d8\u5bc6"},  // 秘密 in code page 932
        {0x409, "\xef\xbb\xbf[SystemSetting]\r\npw=\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c\r\n",
         L"\u043f\u0430\u0440\u043e\u043b\u044c"},  // пароль in UTF-8 with a byte-order mark
        {0x409, std::string("\xff\xfe[\0S\0y\0s\0t\0e\0m\0S\0e\0t\0t\0i\0n\0g\0]\0\r\0\n\0p\0w\0=\0\x3f\x04\x30\x04\r\0\n\0", 50),
         L"\u043f\u0430"},  // UTF-16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.password, CP_UTF8));
        WriteIniText(c.file);
        // The locale must be in place before the value is read: the bytes 94 E9 96 A7 are two
        // characters in code page 932 but four in 1252.
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.locale, SORT_DEFAULT)));
        EXPECT_EQ(Remembered(), c.password);
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
    }
}

TEST_F(Settings, LongPlainValueIsCutTo259Characters) {
    std::wstring typed;
    // 400 letters in a repeating alphabet, so the expected text matches only if the cut falls
    // after 259 characters and nothing is shifted.
    for (int i = 0; i < 400; ++i) typed += static_cast<wchar_t>(L'a' + i % 26);
    WriteRaw(L"SystemSetting", L"pw", typed);
    EXPECT_EQ(Remembered(), typed.substr(0, 259));
}

TEST_F(Settings, StoredPasswordRoundTripsAndIsNeverInTheClear) {
    // Several samples hold what an INI file treats specially, such as a trailing space, enclosing
    // quotes, a semicolon or brackets. They survive only because the stored form does not contain
    // them literally.
    const std::wstring samples[] = {
        L"secret",
        L"pass word with spaces ",
        L"\"quoted\"",
        L"semi;colon=equals[brackets]",
        L"\u79d8\u5bc6",                                // 秘密
        L"\u043f\u0430\u0440\u043e\u043b\u044c",        // пароль, outside the ANSI code page 1252
        L"caf\u00e9 5\u20ac",
        L"\U0001F511 key",                              // a pair of UTF-16 units
    };
    for (const std::wstring& password : samples) {
        StoreRememberedPassword(password.c_str());
        EXPECT_EQ(Remembered(), password);
        ExpectNotInTheClear(password);
        EXPECT_NE(RawValue(L"SystemSetting", L"pw"), password);
    }
}

// Values stored by earlier versions: the password protected as bytes of the
// ANSI code page, read in the calling thread's code page.
TEST_F(Settings, ProtectedCodePageValuesOfEarlierVersionsAreRead) {
    struct Case {
        LCID locale;
        std::string bytes;
        std::wstring password;
    } cases[] = {
        {0x409, "secret", L"secret"},
        {0x409, "caf\xe9", L"caf\u00e9"},
        {0x411, "\x94\xe9\x96\xa7", L"\u79d8\u5bc6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.password, CP_UTF8));
        // DATA_BLOB has no const pointer, hence the cast. CryptProtectData only reads this input.
        // The terminator is not part of the protected bytes.
        DATA_BLOB plain = {static_cast<DWORD>(c.bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(c.bytes.data()))};
        DATA_BLOB blob = {};
        // Forbids any user interface, so the call fails instead of waiting for someone to answer a
        // dialog.
        ASSERT_TRUE(CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &blob));
        DWORD chars = 0;
        const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
        // The first call, without a buffer, reports the size including the terminator. The second
        // fills the buffer and sets chars to the length without it, so the resize drops the
        // trailing zero.
        ASSERT_TRUE(CryptBinaryToStringW(blob.pbData, blob.cbData, flags, nullptr, &chars));
        std::wstring base64(chars, L'\0');
        ASSERT_TRUE(CryptBinaryToStringW(blob.pbData, blob.cbData, flags, &base64[0], &chars));
        base64.resize(chars);
        // CryptProtectData allocates the output, and the caller frees it with LocalFree once the
        // base64 text has been made.
        LocalFree(blob.pbData);
        WriteRaw(L"SystemSetting", L"pw", L"dpapi:" + base64);
        ASSERT_TRUE(SetThreadLocale(MAKELCID(c.locale, SORT_DEFAULT)));
        EXPECT_EQ(Remembered(), c.password);
        SetThreadLocale(MAKELCID(0x409, SORT_DEFAULT));
    }
}

TEST_F(Settings, StoreReplacesTheEarlierPassword) {
    StoreRememberedPassword(L"first");
    StoreRememberedPassword(L"second");
    EXPECT_EQ(Remembered(), L"second");
    // A plain value in the file must be replaced just as a protected one is.
    WriteRaw(L"SystemSetting", L"pw", L"typed by hand");
    StoreRememberedPassword(L"third");
    EXPECT_EQ(Remembered(), L"third");
}

TEST_F(Settings, StoringAnEmptyPasswordRemembersEmpty) {
    StoreRememberedPassword(L"earlier");
    StoreRememberedPassword(L"");
    EXPECT_EQ(Remembered(), L"");
}

TEST_F(Settings, LongestPasswordRoundTripsThroughAValueLongerThanAPath) {
    std::wstring password;
    // Runs through 32 letters from U+0430 on, none of which code page 1252 can hold, so length and
    // character set are tested together.
    for (int i = 0; i < 259; ++i) password += static_cast<wchar_t>(0x430 + i % 32);  // Cyrillic letters
    StoreRememberedPassword(password.c_str());
    // MAX_PATH is 260, so a reader with a buffer of that size would cut this value and could not
    // decode it.
    EXPECT_GT(RawValue(L"SystemSetting", L"pw").size(), 260u);
    EXPECT_EQ(Remembered(), password);
}

TEST_F(Settings, OnlyTheFirst259CharactersAreStored) {
    std::wstring password(300, L'x');
    // 'y' is the last character that fits and 'z' the first that does not, so a limit off by one
    // either way gives a different text.
    password[258] = L'y';
    password[259] = L'z';
    StoreRememberedPassword(password.c_str());
    EXPECT_EQ(Remembered(), password.substr(0, 259));
    // A pair of UTF-16 units that does not fit whole is left out whole.
    password = std::wstring(258, L'x') + L"\U0001F511";
    // 258 letters and a pair make 260 units, with the pair at indexes 258 and 259. Only its first
    // half would fit within 259, so 258 units are expected.
    StoreRememberedPassword(password.c_str());
    EXPECT_EQ(Remembered(), password.substr(0, 258));
}

TEST_F(Settings, DamagedOrForeignProtectedValuesGiveEmpty) {
    StoreRememberedPassword(L"secret");
    std::wstring good = RawValue(L"SystemSetting", L"pw");
    // flip(40) below indexes 40 characters back from the end, so the value must be at least that
    // long.
    ASSERT_GT(good.size(), 40u);
    size_t colon = good.find(L':');
    ASSERT_NE(colon, std::wstring::npos);
    // The marker is taken from a value just written, so this test keeps working if the stored form
    // gets a different one.
    std::wstring marker = good.substr(0, colon + 1);

    // One character changed in the encrypted data, one in the signature after it.
    auto flip = [&](size_t fromEnd) {
        // fromEnd counts from 1 for the last character and must not exceed the length. An 'A'
        // becomes 'B' and anything else becomes 'A', so the value always changes.
        std::wstring value = good;
        wchar_t& c = value[value.size() - fromEnd];
        c = c == L'A' ? L'B' : L'A';
        return value;
    };
    // Keeps the marker and half of what follows. With the colon at index 5 and 206 characters in
    // all, that is 6 + 201 / 2 = 106 characters.
    std::wstring cut = good.substr(0, colon + 1 + (good.size() - colon) / 2);
    std::wstring tail = good.substr(0, good.size() - 8);  // last bytes of the blob gone

    const std::wstring damaged[] = {
        flip(40),
        flip(10),
        cut,
        tail,
        marker,
        marker + L"!!!! not base64 ****",
        marker + L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
        marker + L"c2VjcmV0",  // "secret" itself in base64, not a protected blob
        L"dpapi:c2VjcmV0",
    };
    for (const std::wstring& value : damaged) {
        WriteRaw(L"SystemSetting", L"pw", value);
        EXPECT_EQ(Remembered(), L"") << testenv::Narrow(value);
        // The same value goes through the list reader as well, where an entry that cannot be
        // decoded must count as missing, not as an empty password.
        WriteRaw(L"SystemSetting", L"pw05", value);
        EXPECT_TRUE(Kept().empty()) << testenv::Narrow(value);
    }
}

// Writing a password keeps an ANSI file in the ANSI code page, every other
// line as it was.
TEST_F(Settings, AnAnsiFileStaysAnsi) {
    const std::string before = "; r\xe9glages\r\n[UserSetting]\r\ndpi=150\r\n";
    WriteIniText(before);
    StoreRememberedPassword(L"\u043f\u0430\u0440\u043e\u043b\u044c");
    KeepOpeningPassword(L"\u043f\u0430\u0440\u043e\u043b\u044c");
    const std::string after = FileText();
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.find('\0'), std::string::npos) << "written as UTF-16";
    for (unsigned char c : after.substr(before.size())) EXPECT_LT(c, 0x80) << "the protected values are ASCII";
    EXPECT_EQ(ReadUserSettings().dpi(), 150u);
    EXPECT_EQ(Remembered(), L"\u043f\u0430\u0440\u043e\u043b\u044c");
}

// ---- the passwords kept after the remembered one --------------------------

TEST_F(Settings, AnOpeningPasswordGoesToTheFrontOnceAndInTheProtectedForm) {
    KeepOpeningPassword(L"first");
    KeepOpeningPassword(L"second");
    KeepOpeningPassword(L"\u79d8\u5bc6");
    EXPECT_EQ(Kept(), (std::vector<std::wstring>{L"\u79d8\u5bc6", L"second", L"first"}));
    for (const wchar_t* password : {L"first", L"second", L"\u79d8\u5bc6"}) ExpectNotInTheClear(password);
    // Used again, it moves to the front; the others keep their order.
    KeepOpeningPassword(L"first");
    EXPECT_EQ(Kept(), (std::vector<std::wstring>{L"first", L"\u79d8\u5bc6", L"second"}));
    // At the front already: the file is not written at all.
    const std::string before = FileText();
    // CryptProtectData gives different bytes each time, even for the same text, so a value
    // protected anew would show up in this comparison.
    KeepOpeningPassword(L"first");
    EXPECT_EQ(FileText(), before);
    // Neither the remembered password nor an empty one is touched.
    EXPECT_EQ(Remembered(), L"");
    // An empty password is not kept, so the list still has its three entries.
    KeepOpeningPassword(L"");
    EXPECT_EQ(Kept().size(), 3u);
}

TEST_F(Settings, AtMostSixteenAreKeptTheOldestGoes) {
    for (int i = 1; i <= 20; ++i) KeepOpeningPassword((L"password " + std::to_wstring(i)).c_str());
    std::vector<std::wstring> expected;
    // Twenty passwords were opened in turn, so numbers 1 to 4 have dropped out, and the list runs
    // from 20 at the front to 5 at the end.
    for (int i = 20; i > 4; --i) expected.push_back(L"password " + std::to_wstring(i));
    EXPECT_EQ(Kept(), expected);
    EXPECT_EQ(RawValue(L"SystemSetting", L"pw17"), L"");
    // The last one moves to the front from the far end.
    KeepOpeningPassword(L"password 5");
    // Number 5 stood at index 15. Moving it to the front shifts the others back by one, so 6
    // becomes the last, and nothing is dropped because the password was already in the list.
    EXPECT_EQ(Kept().front(), L"password 5");
    EXPECT_EQ(Kept()[15], L"password 6");
    EXPECT_EQ(Kept().size(), 16u);
}

TEST_F(Settings, KeptListEditedByHand) {
    // Lines removed by hand leave gaps; a plain value is a password too.
    WriteRaw(L"SystemSetting", L"pw02", L"plain");
    WriteRaw(L"SystemSetting", L"pw05", L"other");
    WriteRaw(L"SystemSetting", L"pw17", L"beyond the list");
    // A key needs its two digits to count: pw3 is not read as pw03, just as pw17 lies beyond the
    // sixteen places.
    WriteRaw(L"SystemSetting", L"pw3", L"not one of its keys");
    EXPECT_EQ(Kept(), (std::vector<std::wstring>{L"plain", L"other"}));
    // The next opening closes the gaps.
    KeepOpeningPassword(L"other");
    EXPECT_EQ(Kept(), (std::vector<std::wstring>{L"other", L"plain"}));
    // The two passwords now fill the first two places, so the old line further down must be
    // cleared, or "other" would be listed twice.
    EXPECT_EQ(RawValue(L"SystemSetting", L"pw05"), L"");
}

// The system's profile functions, as each row of the table of settings reads
// its key: a number with GetPrivateProfileIntW (outside the row's range: the
// default), a switch with GetPrivateProfileStringW into 4 characters (on only
// for "1").
unsigned SystemReads(const SettingRow& row, const std::wstring& ini) {
    if (row.kind == SettingKind::kSwitch) {
        wchar_t value[4];
        GetPrivateProfileStringW(L"UserSetting", row.key, L"", value, 4, ini.c_str());
        return lstrcmpW(value, L"1") == 0 ? 1 : 0;
    }
    const unsigned number = GetPrivateProfileIntW(L"UserSetting", row.key, row.defaultValue, ini.c_str());
    return number >= row.least && number <= row.most ? number : row.defaultValue;
}

// A request reads [UserSetting] once, in one read of the section; every value
// must come out as the system's profile functions give it.
TEST_F(Settings, OneReadOfTheUserSettingsGivesWhatEachReaderGives) {
    const char* const dpiValues[] = {
        "300", "150", " 600 ", "0", "-300", "4294967295", "4294967296", "99999999999", "abc", "150ppi", "0x12C",
        "0X12c", "0o17", "0b101", "+72", "\"600\"", "'1250'", "\"600", "", "  ", "1e3", "12345678901234567890123456789012",
        "\xb9\xb2", "\xa0" "150",
    };
    const char* const fastValues[] = {"1", "0", " 1", "\"1\"", "'1'", "10", "01", "1x", "yes", "", "2", "-1", "1 ", "\xb9"};
    std::vector<std::string> texts = {"", "[Other]\r\ndpi=150\r\nfast=1\r\n", "[UserSetting]\r\n",
                                      "[usersetting]\r\nDPI=72\r\nFast=1\r\n",
                                      "[UserSetting]\r\ndpi=150\r\ndpi=600\r\nfast=1\r\nfast=0\r\n",
                                      "[UserSetting]\r\n; dpi=72\r\nfast\r\n=1\r\ndpi =  90\r\n",
                                      "\xef\xbb\xbf[UserSetting]\r\ndpi=150\r\nfast=1\r\n"};
    for (const char* dpi : dpiValues) texts.push_back(std::string("[UserSetting]\r\ndpi=") + dpi + "\r\n");
    for (const char* fast : fastValues)
        texts.push_back(std::string("[UserSetting]\r\ndpi=200\r\nfast=") + fast + "\r\n[SystemSetting]\r\npw=x\r\n");
    // width and height are read as dpi is, annots as fast is.
    for (const char* size : dpiValues) {
        texts.push_back(std::string("[UserSetting]\r\nwidth=") + size + "\r\nheight=1080\r\n");
        texts.push_back(std::string("[UserSetting]\r\nHeight=") + size + "\r\n");
    }
    for (const char* size : {"1", "32767", "32768", "65537", "-1080", "0x400"})
        texts.push_back(std::string("[UserSetting]\r\nwidth=") + size + "\r\nheight=" + size + "\r\n");
    for (const char* annots : fastValues) texts.push_back(std::string("[UserSetting]\r\nannots=") + annots + "\r\n");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        WriteIniText(text);
        UserSettings once = ReadUserSettings();
        for (const SettingRow& row : kSettings) EXPECT_EQ(once[row.setting], SystemReads(row, IniPath())) << row.key;
    }
    DeleteFileW(IniPath().c_str());
    UserSettings none = ReadUserSettings();
    EXPECT_EQ(none.dpi(), 300u);
    EXPECT_FALSE(none.fast());
    EXPECT_FALSE(none.scale().fitted());
    EXPECT_FALSE(none.annots());
}

TEST_F(Settings, FittedSizesAndAnnotations) {
    struct Case {
        const char* text;
        int32_t width;
        int32_t height;
        bool annots;
    };
    // Outside 1 ... 32767 a size counts as not set; annots only with the value 1.
    const Case cases[] = {
        {"", 0, 0, false},
        {"height=1080\r\n", 0, 1080, false},
        {"width=1920\r\nheight=1080\r\nannots=1\r\n", 1920, 1080, true},
        {"width=32767\r\nheight=1\r\n", 32767, 1, false},
        {"width=32768\r\nheight=0\r\nannots=2\r\n", 0, 0, false},
        {"width=-5\r\nheight=4294967295\r\nannots=yes\r\n", 0, 0, false},
        {"height=1080px\r\nannots=0\r\n", 0, 1080, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteIniText(std::string("[UserSetting]\r\ndpi=150\r\n") + c.text);
        PageScale scale = ReadUserSettings().scale();
        EXPECT_EQ(scale.dpi, 150u);
        EXPECT_EQ(scale.width, c.width);
        EXPECT_EQ(scale.height, c.height);
        EXPECT_EQ(scale.fitted(), c.width > 0 || c.height > 0);
        EXPECT_EQ(ReadUserSettings().annots(), c.annots);
    }
}

}  // namespace
