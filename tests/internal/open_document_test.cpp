// Opening a working copy: no password, the remembered one, the kept ones, then the prompt.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "internal/module_code_test.h"
#include "internal/prompt_driver.h"
#include "engine/open_document.h"
#include "files/working_copy.h"
#include "interface/module.h"
#include "settings/prompt.h"
#include "settings/settings.h"
#include "support/test_env.h"
#include "win/handles.h"

using namespace morvane;

namespace {

using prompttest::Answer;
using prompttest::PromptDriver;
using prompttest::Reply;

// Both fixtures open with "secret" and have three pages; the tests below rely on that.
const wchar_t* const kProtected[] = {L"protected_aes256.pdf", L"protected_rc4.pdf"};

std::string Remembered() { return RememberedPassword(); }

// A working copy and the document opened on it; the document closes first.
struct Opened {
    // Must stay declared before document: members are destroyed in reverse order, and that is what
    // closes the document while its copy still exists.
    WorkingCopy copy;
    ScopedDocument document;
    // Stays 0 when the opening succeeded.
    unsigned long error = 0;  // the engine's last error right after a failed opening
};

class OpenDocumentTest : public ModuleCodeTest {
protected:

    // Opens a fixture's working copy; every prompt shown is answered from the
    // script (and counted), any further one is cancelled.
    void Open(const std::wstring& source, int promptAllowed, Opened& out, std::vector<Reply> script = {},
              int promptsExpected = 0) {
        SourceFile opened;
        ASSERT_TRUE(opened.Open(source.c_str()));
        ASSERT_TRUE(out.copy.Make(opened, EngineReads::kByPath));
        PromptDriver driver(std::move(script));
        out.document.reset(OpenDocument(out.copy.path(), promptAllowed ? &UserPrompt() : nullptr));
        if (!out.document) out.error = FPDF_GetLastError();
        EXPECT_EQ(driver.prompts(), promptsExpected);
        EXPECT_TRUE(driver.typedAll());
        EXPECT_FALSE(driver.forced());
    }
    bool SettingsExist() const { return testenv::FileExists(settings_); }
};

TEST_F(OpenDocumentTest, UnprotectedDocumentOpensWithoutTouchingTheSettings) {
    for (int promptAllowed : {0, 1}) {
        Opened opened;
        Open(testenv::Fixture(L"three_pages.pdf"), promptAllowed, opened);
        ASSERT_TRUE(opened.document);
        EXPECT_EQ(FPDF_GetPageCount(opened.document.get()), 3);
        EXPECT_FALSE(SettingsExist());
    }
}

TEST_F(OpenDocumentTest, DamagedFileNeverReachesPasswordOrPrompt) {
    Opened opened;
    Open(testenv::Fixture(L"not_a_pdf.txt"), 1, opened);
    EXPECT_FALSE(opened.document);
    // The prompt was allowed here and Open expects none, so the failure must end the attempt
    // before any password is asked for.
    EXPECT_NE(opened.error, FPDF_ERR_PASSWORD);
    EXPECT_FALSE(SettingsExist());
}

TEST_F(OpenDocumentTest, RememberedPasswordOpensWithoutAPrompt) {
    for (const wchar_t* name : kProtected) {
        SCOPED_TRACE(testenv::Narrow(name));
        StoreRememberedPassword(L"secret");
        Opened opened;
        Open(testenv::Fixture(name), 1, opened);
        ASSERT_TRUE(opened.document);
        EXPECT_EQ(FPDF_GetPageCount(opened.document.get()), 3);
    }
}

TEST_F(OpenDocumentTest, PlainPasswordTypedIntoTheFileOpens) {
    // Written straight into the file instead of through StoreRememberedPassword, as a user editing
    // it would. The prompt is not allowed below, so only this entry can open the document.
    ASSERT_TRUE(WritePrivateProfileStringW(L"SystemSetting", L"pw", L"secret", settings_.c_str()));
    Opened opened;
    Open(testenv::Fixture(L"protected_aes256.pdf"), 0, opened);
    EXPECT_TRUE(opened.document);
}

TEST_F(OpenDocumentTest, WithoutThePromptAProtectedDocumentGivesNullAndError4) {
    // The remembered password, and kept ones (latest first) that do not open it
    // either; the one that is also the remembered password is not tried again.
    struct Case {
        const wchar_t* remembered;  // null: no settings file
        std::vector<const wchar_t*> kept;
    } cases[] = {
        {nullptr, {}},
        {L"wrong", {}},
        {L"wrong", {L"wrong", L"also wrong"}},
        {L"wrong", {L"also wrong", L"wrong"}},
    };
    for (const Case& c : cases) {
        for (const wchar_t* name : kProtected) {
            SCOPED_TRACE(testenv::Narrow(name) + ", " + std::to_string(c.kept.size()) + " kept");
            // Each round starts without a file; otherwise passwords kept by the round before would
            // be tried as well.
            DeleteFileW(settings_.c_str());
            if (c.remembered) StoreRememberedPassword(c.remembered);
            // The password kept last goes to the front, so the list is stored backwards to end up
            // in the order written above. For {"wrong", "also wrong"}, "also wrong" is kept first
            // and "wrong" then lands ahead of it.
            for (auto kept = c.kept.rbegin(); kept != c.kept.rend(); ++kept) KeepOpeningPassword(*kept);
            Opened opened;
            Open(testenv::Fixture(name), 0, opened);
            EXPECT_FALSE(opened.document);
            // The caller tells a missing password from a damaged file by this code, so it must
            // survive all the attempts and the settings reads between them.
            EXPECT_EQ(opened.error, FPDF_ERR_PASSWORD) << "the engine's last error was lost";
        }
    }
}

// Kept passwords are tried after the remembered one; the one that opens the
// document goes to the front, and the remembered one stays as it was.
TEST_F(OpenDocumentTest, AKeptPasswordOpensWithoutAPromptAndMovesToTheFront) {
    for (const wchar_t* name : kProtected) {
        SCOPED_TRACE(testenv::Narrow(name));
        DeleteFileW(settings_.c_str());
        StoreRememberedPassword(L"mistyped");
        // Kept in this order, the list reads first, secret, third. Opening with "secret" moves it
        // ahead of the others, giving secret, first, third.
        for (const wchar_t* kept : {L"third", L"secret", L"first"}) KeepOpeningPassword(kept);
        // The second opening finds "secret" already in front; the count of 3 below shows that it
        // is moved, not added again.
        for (int promptAllowed : {0, 1}) {
            Opened opened;
            Open(testenv::Fixture(name), promptAllowed, opened);
            ASSERT_TRUE(opened.document);
        }
        KeptPasswords kept;
        kept.Read();
        ASSERT_EQ(kept.count(), 3);
        const wchar_t* const order[] = {L"secret", L"first", L"third"};
        for (int i = 0; i < 3; ++i) {
            Password password;
            kept.Get(i, password);
            EXPECT_STREQ(password.text, order[i]);
        }
        // Opening with a kept password is not a confirmation, so the remembered one is not
        // replaced even though it failed.
        EXPECT_EQ(Remembered(), "mistyped");
    }
}

TEST_F(OpenDocumentTest, ConfirmedPasswordOpensAndIsRemembered) {
    for (const wchar_t* name : kProtected) {
        SCOPED_TRACE(testenv::Narrow(name));
        DeleteFileW(settings_.c_str());
        // A remembered password that does not fit makes the prompt necessary, and gives the
        // confirmed one something to replace.
        StoreRememberedPassword(L"earlier");
        {
            Opened opened;
            Open(testenv::Fixture(name), 1, opened, {{Answer::Enter, "secret"}}, 1);
            ASSERT_TRUE(opened.document);
            EXPECT_EQ(FPDF_GetPageCount(opened.document.get()), 3);
        }
        EXPECT_EQ(Remembered(), "secret");
        // The next opening needs no prompt, for this document or another with the same password.
        for (const wchar_t* again : kProtected) {
            Opened opened;
            // Without a script Open expects no prompt, so one appearing here fails the test.
            Open(testenv::Fixture(again), 1, opened);
            EXPECT_TRUE(opened.document);
        }
    }
}

TEST_F(OpenDocumentTest, WrongTypedPasswordFailsAfterOnePrompt) {
    // The second round starts with the first round's wrong password remembered. That must not open
    // the document either, and exactly one prompt is shown again.
    for (const char* typed : {"wrong", ""}) {
        SCOPED_TRACE(typed);
        Opened opened;
        Open(testenv::Fixture(L"protected_aes256.pdf"), 1, opened, {{Answer::Enter, typed}}, 1);
        EXPECT_FALSE(opened.document);
        EXPECT_EQ(Remembered(), typed);  // stored all the same
    }
}

TEST_F(OpenDocumentTest, CancelledPromptGivesNullAndKeepsTheRememberedPassword) {
    // The reply carries the right password, so taking the text of a cancelled prompt would open
    // the document or overwrite "earlier", and either would fail the test.
    for (Answer answer : {Answer::Escape, Answer::CancelButton, Answer::CloseBox}) {
        StoreRememberedPassword(L"earlier");
        Opened opened;
        Open(testenv::Fixture(L"protected_aes256.pdf"), 1, opened, {{answer, "secret"}}, 1);
        EXPECT_FALSE(opened.document);
        EXPECT_EQ(Remembered(), "earlier");
    }
}

TEST_F(OpenDocumentTest, TypedPasswordOpensEvenWhenTheSettingsCannotBeWritten) {
    // Creates the file as well, which the OPEN_EXISTING below needs.
    ASSERT_TRUE(WritePrivateProfileStringW(L"SystemSetting", L"pw", L"earlier", settings_.c_str()));
    {
        // Held open without sharing, the file can be neither read nor written.
        win::UniqueFile held(CreateFileW(settings_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held.valid());
        Opened opened;
        Open(testenv::Fixture(L"protected_aes256.pdf"), 1, opened, {{Answer::Enter, "secret"}}, 1);
        EXPECT_TRUE(opened.document);
    }
    // Checked after the block has closed the handle, since the file cannot be read while it is
    // held.
    EXPECT_EQ(Remembered(), "earlier");  // the store did fail
}

// The engine takes UTF-8 paths; the working folder is named in the ANSI code page.
class NonAsciiTemp : public OpenDocumentTest {
protected:
    void UseTemp(const std::wstring& name) {
        // Set before the folder is created, so TearDown removes the tree even if a later step
        // fails.
        temp_ = testenv::PrivateTemp() + L"\\" + name;
        ASSERT_TRUE(CreateDirectoryW(temp_.c_str(), nullptr));
        SetEnvironmentVariableW(L"TMP", temp_.c_str());
        SetEnvironmentVariableW(L"TEMP", temp_.c_str());
    }
    void TearDown() override {
        // The variables belong to the whole process, so they are pointed back at the usual folder
        // before this one is deleted.
        SetEnvironmentVariableW(L"TMP", testenv::PrivateTemp().c_str());
        SetEnvironmentVariableW(L"TEMP", testenv::PrivateTemp().c_str());
        if (!temp_.empty()) testenv::DeleteTree(temp_);
        // The override replaces the base's TearDown, which must still run to delete the settings
        // file.
        OpenDocumentTest::TearDown();
    }
    void OpensThere(const wchar_t* expected) {
        // Lets the two protected fixtures open without a prompt.
        StoreRememberedPassword(L"secret");
        for (const wchar_t* name : {L"three_pages.pdf", L"protected_aes256.pdf", L"protected_rc4.pdf"}) {
            SCOPED_TRACE(testenv::Narrow(name));
            Opened opened;
            Open(testenv::Fixture(name), 1, opened);
            // Proves that the copy was really made in the renamed folder; without this, a
            // successful opening would say nothing about such paths.
            EXPECT_NE(std::wstring(opened.copy.path()).find(expected), std::wstring::npos)
                << testenv::Narrow(opened.copy.path());
            ASSERT_TRUE(opened.document);
            EXPECT_EQ(FPDF_GetPageCount(opened.document.get()), 3);
        }
    }
    std::wstring temp_;
};

TEST_F(NonAsciiTemp, Latin1LettersInCodePage1252) {
    // A test cannot change the system code page, and others may have no bytes for these letters,
    // so the test runs only where they can be named.
    if (GetACP() != 1252) GTEST_SKIP() << "the system code page is " << GetACP();
    SetThreadLocale(0x409);
    UseTemp(L"caf\u00e9 \u00fcber");
    OpensThere(L"caf\u00e9 \u00fcber");
}

TEST_F(NonAsciiTemp, JapaneseLettersInCodePage932) {
    if (GetACP() != 932) GTEST_SKIP() << "needs Wine in a Japanese locale; the system code page is " << GetACP();
    // No reset is needed here: SetUp puts the thread back to 0x409 before each test of this base.
    SetThreadLocale(0x411);
    UseTemp(L"\u65e5\u672c\u8a9e");  // 日本語
    OpensThere(L"\u65e5\u672c\u8a9e");
}

}  // namespace
