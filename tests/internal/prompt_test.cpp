// The password prompt: its dialog template, and what each way of answering it
// leaves behind (the remembered password, the outcome, the text handed back).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "internal/module_code_test.h"
#include "internal/prompt_driver.h"
#include "interface/module.h"
#include "settings/prompt.h"
#include "settings/settings.h"

using namespace morvane;

namespace {

using prompttest::Answer;
using prompttest::PromptDriver;
using prompttest::Reply;

// ---- the template -------------------------------------------------------

// Reads DLGTEMPLATEEX and DLGITEMTEMPLATEEX records from the resource bytes.
class TemplateReader {
public:
    // Borrows the bytes without copying them, so they must outlive the reader.
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

    // Once a read has run past the end this stays false, so one check after a batch of reads
    // covers the whole batch.
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }

    // Copies with memcpy because a field need not lie on a boundary that suits T. A read that
    // would pass the end gives a zero value, clears ok_ and leaves the position where it was.
    template <class T> T Get() {
        T value{};
        if (at_ + sizeof(T) > size_) {
            ok_ = false;
            return value;
        }
        std::memcpy(&value, data_ + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::wstring String() {
        std::wstring s;
        // Stops at the terminating zero. When the data runs out, Get returns zero as well, so a
        // string without a terminator cannot loop for ever.
        for (wchar_t c; (c = Get<wchar_t>()) != 0 && ok_;) s += c;
        return s;
    }
    // sz_Or_Ord: 0 (none), 0xFFFF followed by an ordinal, or a string.
    std::wstring StringOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        WORD first = Get<WORD>();
        if (first == 0) return L"";
        if (first == 0xFFFF) {
            *ordinal = Get<WORD>();
            return L"";
        }
        // The word just read is already the first character of the string, so the position goes
        // back by two bytes and String() reads it again.
        at_ -= sizeof(WORD);
        return String();
    }
    // Rounds the offset up to a multiple of 4, counted from the start of the template: 5 becomes
    // 8, and 8 stays 8.
    void AlignDword() { at_ = (at_ + 3) & ~size_t(3); }

private:
    const BYTE* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// What one control's record must hold. className and classAtom name the same window class in its
// two possible forms, and a record is compared with whichever form it uses.
struct ItemTable {
    DWORD id;
    const wchar_t* className;
    WORD classAtom;
    const wchar_t* text;
    short x, y, cx, cy;
    DWORD style;
};

TEST(PromptTemplate, MatchesTheDialogTableExactly) {
    HMODULE self = GetModuleHandleW(nullptr);
    // Asks for the Japanese entry by its language, so the user's display language does not decide
    // which template is checked.
    HRSRC found = FindResourceExW(self, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(IDD_PASSWORD),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    ASSERT_NE(found, nullptr);
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(self, found)));
    ASSERT_NE(data, nullptr);
    TemplateReader r(data, SizeofResource(self, found));

    // Every Get moves the reader on, so these expectations must stay in the order of the fields in
    // the record. Leaving one out would shift all that follow.
    EXPECT_EQ(r.Get<WORD>(), 1);       // dlgVer
    EXPECT_EQ(r.Get<WORD>(), 0xFFFF);  // signature: extended template
    EXPECT_EQ(r.Get<DWORD>(), 0u);     // helpID
    EXPECT_EQ(r.Get<DWORD>(), 0u);     // exStyle
    EXPECT_EQ(r.Get<DWORD>(), 0x80C800C8u);
    WORD count = r.Get<WORD>();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(r.Get<short>(), 0);
    EXPECT_EQ(r.Get<short>(), 0);
    EXPECT_EQ(r.Get<short>(), 235);
    EXPECT_EQ(r.Get<short>(), 47);
    WORD ordinal;
    EXPECT_EQ(r.StringOrOrdinal(&ordinal), L"");  // no menu
    EXPECT_EQ(ordinal, 0);
    EXPECT_EQ(r.StringOrOrdinal(&ordinal), L"");  // no window class
    EXPECT_EQ(ordinal, 0);
    EXPECT_EQ(r.String(), L"Enter password!");
    EXPECT_EQ(r.Get<WORD>(), 8);    // point size
    EXPECT_EQ(r.Get<WORD>(), 400);  // weight
    EXPECT_EQ(r.Get<BYTE>(), 0);    // not italic
    EXPECT_EQ(r.Get<BYTE>(), 1);    // character set
    EXPECT_EQ(r.String(), L"MS Shell Dlg");
    // Stops here if the header was cut short, since the items would then be read from a wrong
    // offset.
    ASSERT_TRUE(r.ok());

    const ItemTable items[] = {
        {1001, L"EDIT", 0x0081, L"", 7, 7, 221, 13, 0x508100A0},
        {IDOK, L"BUTTON", 0x0080, L"OK", 124, 26, 50, 14, 0x50010001},
        {IDCANCEL, L"BUTTON", 0x0080, L"\u30AD\u30E3\u30F3\u30BB\u30EB", 178, 26, 50, 14, 0x50010000},
    };
    // The loop below reads one record for every row of the table, so the template must hold
    // exactly that many.
    ASSERT_EQ(count, 3);
    for (const ItemTable& want : items) {
        SCOPED_TRACE(want.id);
        // Item records start on a DWORD boundary, while the title, font name or creation data
        // before them can end on an odd WORD.
        r.AlignDword();
        EXPECT_EQ(r.Get<DWORD>(), 0u);  // helpID
        EXPECT_EQ(r.Get<DWORD>(), 0u);  // exStyle
        EXPECT_EQ(r.Get<DWORD>(), want.style);
        EXPECT_EQ(r.Get<short>(), want.x);
        EXPECT_EQ(r.Get<short>(), want.y);
        EXPECT_EQ(r.Get<short>(), want.cx);
        EXPECT_EQ(r.Get<short>(), want.cy);
        EXPECT_EQ(r.Get<DWORD>(), want.id);
        std::wstring className = r.StringOrOrdinal(&ordinal);
        // The class may be stored by its predefined atom or by name.
        if (ordinal)
            EXPECT_EQ(ordinal, want.classAtom);
        else
            EXPECT_EQ(lstrcmpiW(className.c_str(), want.className), 0);
        EXPECT_EQ(r.StringOrOrdinal(&ordinal), want.text);
        EXPECT_EQ(ordinal, 0);
        EXPECT_EQ(r.Get<WORD>(), 0);  // no creation data
        ASSERT_TRUE(r.ok());
    }
}

// ---- answering it -------------------------------------------------------

std::string Remembered() { return RememberedPassword(); }

// Runs the real dialog procedure in a modal dialog. Each test sets the remembered password and
// PromptOutcome beforehand and compares them once the dialog has closed.
class Prompt : public ModuleCodeTest {
protected:

    // Shows the prompt on this thread as the opening does, answered by the driver.
    void Show(const Reply& reply, Password* typed, int promptsExpected = 1) {
        // The driver must exist before the dialog is shown, because DialogBoxParamW does not
        // return until the dialog has been answered.
        PromptDriver driver({reply});
        // The pointer travels as the dialog's start parameter and reaches the procedure with
        // WM_INITDIALOG. It may be null, when the caller wants no text handed back.
        DialogBoxParamW(g_moduleHandle, MAKEINTRESOURCEW(IDD_PASSWORD), nullptr, PasswordDialogProc,
                        reinterpret_cast<LPARAM>(typed));
        EXPECT_EQ(driver.prompts(), promptsExpected);
        EXPECT_TRUE(driver.typedAll());
        EXPECT_FALSE(driver.forced()) << "the prompt ignored its answer";
        EXPECT_NE(driver.maskChar(), 0) << "typed characters are not masked";
    }
};

TEST_F(Prompt, ConfirmingStoresTheTextAndHandsItBack) {
    for (Answer answer : {Answer::Enter, Answer::OkButton}) {
        // Any text, also letters outside the ANSI code page ("пароль").
        for (const char* text : {"secret", "", "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"}) {
            SCOPED_TRACE(text);
            // The earlier password, the outcome 0 and the stale text all differ from what is
            // expected, so a step that writes nothing shows up. For the empty answer, both texts
            // must really be replaced by an empty one.
            StoreRememberedPassword(L"earlier");
            PromptOutcome = 0;
            Password typed;
            lstrcpynW(typed.text, L"stale", kPasswordCapacity);
            Show({answer, text}, &typed);
            EXPECT_EQ(PromptOutcome, 1);
            EXPECT_EQ(Remembered(), text);
            EXPECT_EQ(Utf8(typed.text), text);
        }
    }
}

TEST_F(Prompt, ConfirmingWithoutATargetOnlyStores) {
    PromptOutcome = 0;
    Show({Answer::Enter, "just stored"}, nullptr);
    EXPECT_EQ(PromptOutcome, 1);
    EXPECT_EQ(Remembered(), "just stored");
}

TEST_F(Prompt, EveryWayOfCancellingKeepsTheRememberedPassword) {
    for (Answer answer : {Answer::Escape, Answer::CancelButton, Answer::CloseBox, Answer::AltF4}) {
        SCOPED_TRACE(static_cast<int>(answer));
        StoreRememberedPassword(L"earlier");
        // Starts from the outcome of a confirmed prompt, so the 0 expected below must have been
        // written by the cancelling.
        PromptOutcome = 1;
        Password typed;
        Show({answer, "typed but cancelled"}, &typed);
        EXPECT_EQ(PromptOutcome, 0);
        EXPECT_EQ(Remembered(), "earlier");
        EXPECT_STREQ(typed.text, L"");
    }
}

TEST_F(Prompt, OnlyTheFirst259CharactersOfALongerTextAreTaken) {
    std::string text;
    // The alphabet repeats, so a shifted or wrongly cut text differs. The last character taken, at
    // index 258, is 'y' (258 % 26 = 24), and the first one dropped is 'z'.
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    Password typed;
    Show({Answer::Enter, text}, &typed);
    EXPECT_EQ(PromptOutcome, 1);
    EXPECT_EQ(Remembered(), text.substr(0, 259));
    EXPECT_EQ(Utf8(typed.text), text.substr(0, 259));
}

}  // namespace
