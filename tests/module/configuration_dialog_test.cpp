// The settings entry, ConfigurationDlg, through the built module: the settings
// dialog (fnc 1) worked as a user would, headless, and the settings file it
// leaves; the about box (fnc 0); every other fnc; where the dialogs appear.
// The module is a private copy with its own settings file.
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "host/plugin_api.h"
#include "morvane_version.h"
#include "documents/kept_documents.h"
#include "settings/about_box.h"
#include "settings/settings_dialog.h"
#include "support/dialog_driver.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

using testenv::DialogDriver;
using testenv::DialogEnd;
using testenv::ItemText;

// Only the primary language is compared, so a regional variant counts too. Tests of English labels
// skip when this is true, and the Japanese one skips when it is false.
bool JapaneseInterface() { return PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE; }

std::string SettingsBytes() {
    std::vector<unsigned char> bytes = testenv::ReadFileBytes(testenv::PrivateSettingsPath());
    return std::string(bytes.begin(), bytes.end());
}

// Empty text stands for no settings file at all, which is how the cases reach the module's
// defaults. A failed ASSERT leaves only this helper: the test is marked failed but runs on.
void WriteSettings(const std::string& text) {
    const std::wstring path = testenv::PrivateSettingsPath();
    if (text.empty()) {
        DeleteFileW(path.c_str());
        return;
    }
    ASSERT_TRUE(testenv::WriteFileBytes(path, text.data(), text.size()));
}

std::wstring Value(const wchar_t* section, const wchar_t* key) {
    wchar_t value[256];
    GetPrivateProfileStringW(section, key, L"<none>", value, 256, testenv::PrivateSettingsPath().c_str());
    return value;
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line end is still kept. Text that does end in one yields no extra
        // empty line, because start then equals the size and the loop stops: "a\r\nb\r\n" gives
        // two lines.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Whole lines are compared, so a key that merely begins or ends like another does not pass for it.
bool HasLine(const std::string& text, const std::string& line) {
    for (const std::string& l : Lines(text))
        if (l == line) return true;
    return false;
}

RECT WindowRect(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// What the settings dialog showed when it appeared.
struct Shown {
    std::wstring caption, dpi, size, forgetState, cancel;
    bool fast = false, okEnabled = false, forgetEnabled = false;
    HWND owner = nullptr;
    RECT frame = {};
};

// Has to run while the dialog is open, and before any step changes it, to catch what the user sees
// first.
Shown Read(HWND dialog) {
    Shown s;
    s.caption = testenv::WindowText(dialog);
    s.dpi = ItemText(dialog, IDC_SETTINGS_DPI);
    s.size = ItemText(dialog, IDC_SETTINGS_SIZE);
    s.forgetState = ItemText(dialog, IDC_SETTINGS_FORGET_STATE);
    s.cancel = ItemText(dialog, IDCANCEL);
    s.fast = SendDlgItemMessageW(dialog, IDC_SETTINGS_FAST, BM_GETCHECK, 0, 0) == BST_CHECKED;
    s.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK));
    s.forgetEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SETTINGS_FORGET));
    s.owner = GetWindow(dialog, GW_OWNER);
    s.frame = WindowRect(dialog);
    return s;
}

// What a user does in the settings dialog before ending it.
struct Steps {
    const wchar_t* dpi = nullptr;  // typed into the dpi field (null: left as shown)
    int fast = -1;                 // 0 or 1: the box clicked until it is so (-1: left)
    bool forget = false;           // the forget button pressed
    DialogEnd end = DialogEnd::kOk;
};

void Perform(HWND dialog, const Steps& steps) {
    // Setting the text makes a single-line edit control send EN_CHANGE, as typing does, so the
    // dialog can react to the new value.
    if (steps.dpi) SetDlgItemTextW(dialog, IDC_SETTINGS_DPI, steps.dpi);
    HWND fast = GetDlgItem(dialog, IDC_SETTINGS_FAST);
    // BM_CLICK toggles the box, so it is sent only when the state differs from the one wanted.
    // Unlike BM_SETCHECK it also notifies the dialog, as a real click would.
    if (steps.fast >= 0 && (SendMessageW(fast, BM_GETCHECK, 0, 0) == BST_CHECKED) != (steps.fast == 1))
        SendMessageW(fast, BM_CLICK, 0, 0);
    if (steps.forget) SendMessageW(GetDlgItem(dialog, IDC_SETTINGS_FORGET), BM_CLICK, 0, 0);
    // Last, because the controls are gone once the dialog has ended.
    testenv::EndDialogAs(dialog, steps.end);
}

class ConfigurationDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError();
        ASSERT_NE(api.ConfigurationDlg, nullptr);
    }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        const std::wstring path = testenv::PrivateSettingsPath();
        // One test puts a folder where the settings file belongs. Each of these two calls simply
        // fails on the other kind, so together they clear the name whichever stands there.
        RemoveDirectoryW(path.c_str());
        DeleteFileW(path.c_str());
    }

    // fnc 1 over parent, worked by steps; *shown is what it showed first.
    static int Settings(const Steps& steps, Shown* shown = nullptr, HWND parent = nullptr, int* dialogs = nullptr) {
        // The driver must be in place before ConfigurationDlg is called, since that call returns
        // only after the dialog has ended. Its callback may capture locals by reference because
        // the driver does not outlive this function.
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            if (shown) *shown = Read(dialog);
            Perform(dialog, steps);
        });
        int rc = api.ConfigurationDlg(parent, 1);
        EXPECT_FALSE(driver.forced()) << "the dialog ignored its end";
        // A caller that takes the count judges it itself; otherwise exactly one dialog is
        // demanded.
        if (dialogs) {
            *dialogs = driver.dialogs();
        } else {
            EXPECT_EQ(driver.dialogs(), 1);
        }
        return rc;
    }
    static PluginApi api;
};
PluginApi ConfigurationDialog::api;

// Holds what a careless rewrite would lose: comments, a section of someone else's, a password, and
// the byte 0xE9, which is not valid UTF-8 before a space and so shows a change of encoding.
const char kFull[] =
    "; settings of morvane\r\n"
    "[UserSetting]\r\n"
    "dpi=150\r\n"
    "fast=1\r\n"
    "; caf\xe9 au lait\r\n"
    "[SystemSetting]\r\n"
    "pw=secret\r\n"
    "[Other]\r\n"
    "kept=yes\r\n";

TEST_F(ConfigurationDialog, ShowsTheSettingsOfTheFile) {
    if (JapaneseInterface()) GTEST_SKIP() << "English labels are checked off a Japanese interface";
    struct Case {
        const char* ini;
        const wchar_t* dpi;
        bool fast;
        const wchar_t* size;
        bool okEnabled, forgetEnabled;
    } cases[] = {
        {"", L"300", false, L"72 pixels per inch: a Letter page is 612 \u00D7 792 pixels", true, false},
        {kFull, L"150", true, L"36 pixels per inch: a Letter page is 306 \u00D7 396 pixels", true, true},
        {"[UserSetting]\r\ndpi=0\r\nfast=yes\r\n", L"0", false,
         L"A Letter page has no picture at this setting (300 is the default).", false, false},
        {"[SystemSetting]\r\npw07=x\r\n", L"300", false, nullptr, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteSettings(c.ini);
        const std::string before = SettingsBytes();
        Shown shown;
        EXPECT_EQ(Settings({nullptr, -1, false, DialogEnd::kCancel}, &shown), 0);
        EXPECT_EQ(shown.caption, L"morvane settings");
        EXPECT_EQ(shown.cancel, L"Cancel");
        EXPECT_EQ(shown.dpi, c.dpi);
        EXPECT_EQ(shown.fast, c.fast);
        if (c.size) {
            EXPECT_EQ(shown.size, c.size);
        }
        EXPECT_EQ(shown.okEnabled, c.okEnabled);
        EXPECT_EQ(shown.forgetEnabled, c.forgetEnabled);
        EXPECT_EQ(shown.forgetState, c.forgetEnabled ? L"" : L"No password is remembered.");
        EXPECT_EQ(SettingsBytes(), before) << "cancelled, yet written";
        EXPECT_EQ(testenv::FileExists(testenv::PrivateSettingsPath()), c.ini[0] != '\0');
    }
}

// The fast-mode box says how many documents it keeps: the one number in its
// label, in either language, is the number kept.
TEST_F(ConfigurationDialog, FastModeLabelGivesTheNumberOfDocumentsKept) {
    WriteSettings("");
    std::wstring label;
    DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
        label = ItemText(dialog, IDC_SETTINGS_FAST);
        testenv::EndDialogAs(dialog, DialogEnd::kCancel);
    });
    EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
    ASSERT_EQ(driver.dialogs(), 1);
    std::vector<std::wstring> numbers;
    // Collects each run of digits; the character that ended a run is skipped, being no digit
    // itself.
    for (size_t at = 0; at < label.size();) {
        size_t end = at;
        while (end < label.size() && iswdigit(label[end])) ++end;
        if (end > at) numbers.push_back(label.substr(at, end - at));
        at = end + 1;
    }
    // The whole list is compared, so a second number in the label fails as surely as a wrong one.
    EXPECT_EQ(numbers, std::vector<std::wstring>{std::to_wstring(kKeptDocuments)}) << testenv::Narrow(label, CP_UTF8);
}

// The line under the field follows what is typed: ppi = dpi x 72 / 300, and
// a Letter page (612 x 792 points) by the module's pixel-size rule.
TEST_F(ConfigurationDialog, TypedDpiShowsItsPixelsPerInchAndLetterSize) {
    if (JapaneseInterface()) GTEST_SKIP() << "English labels are checked off a Japanese interface";
    struct Case {
        const wchar_t* typed;
        const wchar_t* size;  // null: no picture
    } cases[] = {
        {L"300", L"72 pixels per inch: a Letter page is 612 \u00D7 792 pixels"},
        {L"301", L"72.24 pixels per inch: a Letter page is 614 \u00D7 794 pixels"},
        {L"305", L"73.2 pixels per inch: a Letter page is 622 \u00D7 805 pixels"},
        {L"125", L"30 pixels per inch: a Letter page is 255 \u00D7 330 pixels"},
        {L"1250", L"300 pixels per inch: a Letter page is 2550 \u00D7 3300 pixels"},
        {L"1", L"0.24 pixels per inch: a Letter page is 2 \u00D7 2 pixels"},
        {L"0", nullptr},
        {L"", nullptr},
        {L"20000", nullptr},       // the image would pass 2 GB
        {L"4294967296", nullptr},  // beyond 32 bits
        {L"15x", nullptr},         // pasted, not typed: the field takes digits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testenv::Narrow(c.typed));
        WriteSettings("");
        std::wstring size;
        bool okEnabled = false;
        int dialogs = 0;
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            SetDlgItemTextW(dialog, IDC_SETTINGS_DPI, c.typed);
            size = ItemText(dialog, IDC_SETTINGS_SIZE);
            okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK));
            // Enter, which reaches OK even when it is closed.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            testenv::EndDialogAs(dialog, DialogEnd::kCancel);
        });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
        dialogs = driver.dialogs();
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(size, c.size ? c.size : L"A Letter page has no picture at this setting (300 is the default).");
        EXPECT_EQ(okEnabled, c.size != nullptr);
        // Where OK is taken the file is written; a dpi that gives no picture is never written.
        if (c.size) {
            EXPECT_EQ(Value(L"UserSetting", L"dpi"), c.typed);
        } else {
            EXPECT_FALSE(testenv::FileExists(testenv::PrivateSettingsPath()));
        }
    }
}

TEST_F(ConfigurationDialog, OkWritesTheFileAsAHandEditWould) {
    // The rows cover changed values, an OK with nothing changed, no file with and without changes,
    // and keys spelled in another letter case, which must be replaced rather than joined by a
    // second pair.
    struct Case {
        const char* ini;
        Steps steps;
        const wchar_t* dpi;
        const wchar_t* fast;
    } cases[] = {
        {kFull, {L"600", 0, false, DialogEnd::kOk}, L"600", L"0"},
        {kFull, {nullptr, -1, false, DialogEnd::kOk}, L"150", L"1"},
        {"", {nullptr, -1, false, DialogEnd::kOk}, L"300", L"0"},
        {"", {L"450", 1, false, DialogEnd::kOk}, L"450", L"1"},
        {"[UserSetting]\r\nDPI=77\r\nFast=2\r\n", {L"200", 1, false, DialogEnd::kOk}, L"200", L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // Each row starts from its own file, so nothing the previous OK wrote carries over.
        WriteSettings(c.ini);
        EXPECT_EQ(Settings(c.steps), 0);
        const std::string after = SettingsBytes();
        EXPECT_EQ(Value(L"UserSetting", L"dpi"), c.dpi);
        EXPECT_EQ(Value(L"UserSetting", L"fast"), c.fast);
        // Every other line stays, in the file's own encoding (no byte-order mark).
        ASSERT_GE(after.size(), 2u);
        // FF FE is the mark of a UTF-16 file. The size is asserted first because both bytes are
        // indexed.
        EXPECT_FALSE(static_cast<unsigned char>(after[0]) == 0xFF && static_cast<unsigned char>(after[1]) == 0xFE);
        for (const std::string& line : Lines(c.ini)) {
            // A line without "=" gives npos, and substr then returns the whole line, so comments
            // and section names are compared as well.
            const std::string key = line.substr(0, line.find('='));
            if (key == "dpi" || key == "fast" || key == "DPI" || key == "Fast") continue;
            EXPECT_TRUE(HasLine(after, line)) << "lost: " << line << "\n" << after;
        }
        // Counting lines catches duplicated keys, which the check above would miss. With no file
        // to start from, three lines are expected: the section name, dpi and fast.
        EXPECT_EQ(Lines(after).size(), Lines(c.ini).size() + (c.ini[0] ? 0 : 3)) << after;
    }
}

// Pages fitted to a height and annotations: what the boxes show, the size
// line, and what OK writes.
TEST_F(ConfigurationDialog, FitToAHeightAndAnnotations) {
    struct Case {
        const char* ini;
        const wchar_t* height;  // typed (null: left as shown)
        bool fit, annots;       // the boxes as OK finds them
        const wchar_t* shownHeight;
        bool shownFit, shownAnnots;
        const wchar_t* writtenHeight, *writtenAnnots;
        bool okEnabled;
    };
    const Case cases[] = {
        {"", nullptr, true, true, L"1080", false, false, L"1080", L"1", true},
        {"[UserSetting]\r\nheight=900\r\nannots=1\r\n", L"1440", true, false, L"900", true, true, L"1440", L"0", true},
        {"[UserSetting]\r\nheight=900\r\n", nullptr, false, false, L"900", true, false, L"<none>", L"<none>", true},
        {"", L"0", true, false, L"1080", false, false, L"<none>", L"<none>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        WriteSettings(c.ini);
        Shown first;
        std::wstring sizeLine;
        bool fitShown = false, annotsShown = false, ok = false;
        std::wstring heightShown;
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            first = Read(dialog);
            heightShown = ItemText(dialog, IDC_SETTINGS_FIT_HEIGHT);
            fitShown = IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED;
            annotsShown = IsDlgButtonChecked(dialog, IDC_SETTINGS_ANNOTS) == BST_CHECKED;
            if (c.height) SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_HEIGHT, c.height);
            if (fitShown != c.fit) SendDlgItemMessageW(dialog, IDC_SETTINGS_FIT, BM_CLICK, 0, 0);
            if (annotsShown != c.annots) SendDlgItemMessageW(dialog, IDC_SETTINGS_ANNOTS, BM_CLICK, 0, 0);
            sizeLine = ItemText(dialog, IDC_SETTINGS_FIT_SIZE);
            ok = IsWindowEnabled(GetDlgItem(dialog, IDOK));
            testenv::EndDialogAs(dialog, ok ? DialogEnd::kOk : DialogEnd::kCancel);
        });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
        EXPECT_EQ(heightShown, c.shownHeight);
        EXPECT_EQ(fitShown, c.shownFit);
        EXPECT_EQ(annotsShown, c.shownAnnots);
        EXPECT_EQ(ok, c.okEnabled);
        if (c.okEnabled) {
            EXPECT_EQ(Value(L"UserSetting", L"height"), c.writtenHeight);
            EXPECT_EQ(Value(L"UserSetting", L"annots"), c.writtenAnnots);
        }
        if (c.okEnabled && c.fit && !JapaneseInterface()) {
            const std::wstring h = c.height ? c.height : c.shownHeight;
            const wchar_t* expected = h == L"1080" ? L"A Letter page is 834 \u00D7 1080 pixels, an A0 page 763 \u00D7 1080"
                                                   : L"A Letter page is 1112 \u00D7 1440 pixels, an A0 page 1018 \u00D7 1440";
            EXPECT_EQ(sizeLine, expected);
        }
    }
}

// Every setting that decides the page size, dpi, width and height, is shown
// and edited; the size lines say what a Letter page then gets, OK is judged on
// the settings that will be in force, and leaves no line behind that would
// size the pages otherwise. A size whose Letter page gets no picture is
// refused, as such a dpi is.
TEST_F(ConfigurationDialog, EverySizeSettingIsShownEditedAndWritten) {
    struct Case {
        const char* ini;
        int fit;                              // 0 or 1: the box clicked until it is so (-1: left)
        const wchar_t *dpi, *width, *height;  // typed (null: left as shown)
        bool shownFit;                        // as the dialog opened
        const wchar_t *shownWidth, *shownHeight;
        bool ok;                    // OK open after the steps
        const wchar_t* fitLine;     // English, after the steps; null: not checked
        const wchar_t* written[3];  // dpi, width, height after OK ("<none>": no line); null when OK is closed
        int32_t letter[2];          // what the module then makes of a Letter page
    };
    const wchar_t* const kNone = L"<none>";
    const Case cases[] = {
        // width= alone is shown and kept.
        {"[UserSetting]\r\nwidth=500\r\n", -1, nullptr, nullptr, nullptr, true, L"500", L"", true,
         L"A Letter page is 500 \u00D7 647 pixels, an A0 page 500 \u00D7 706", {L"300", L"500", kNone}, {500, 647}},
        // Back to dpi: neither width nor height stays behind.
        {"[UserSetting]\r\nwidth=500\r\nwidth=700\r\nheight=900\r\n", 0, L"150", nullptr, nullptr, true, L"500",
         L"900", true, nullptr, {L"150", kNone, kNone}, {306, 396}},
        {"", 1, nullptr, L"1000", L"1080", false, L"", L"1080", true,
         L"A Letter page is 834 \u00D7 1080 pixels, an A0 page 763 \u00D7 1080", {L"300", L"1000", L"1080"}, {834, 1080}},
        {"[UserSetting]\r\nwidth=500\r\nheight=1080\r\n", -1, nullptr, L"", nullptr, true, L"500", L"1080", true,
         L"A Letter page is 834 \u00D7 1080 pixels, an A0 page 763 \u00D7 1080", {L"300", kNone, L"1080"}, {834, 1080}},
        {"", 1, nullptr, L"23000", L"", false, L"", L"1080", true,
         L"A Letter page is 23000 \u00D7 29764 pixels; an A0 page would pass 2 GB", {L"300", L"23000", kNone},
         {23000, 29764}},
        // dpi is not in force while pages are fitted: dpi=0 does not close OK, and stays as it was.
        {"[UserSetting]\r\ndpi=0\r\nheight=900\r\n", -1, nullptr, nullptr, nullptr, true, L"", L"900", true, nullptr,
         {L"0", kNone, L"900"}, {695, 900}},
        {"[UserSetting]\r\ndpi=0\r\n", 1, nullptr, nullptr, nullptr, false, L"", L"1080", true, nullptr,
         {L"0", kNone, L"1080"}, {834, 1080}},
        {"[UserSetting]\r\ndpi=0\r\nheight=900\r\n", 0, nullptr, nullptr, nullptr, true, L"", L"900", false, nullptr,
         {}, {}},
        // Sizes that give a Letter page no picture are refused; so is a box with neither side.
        {"[UserSetting]\r\nheight=32767\r\n", -1, nullptr, nullptr, nullptr, true, L"", L"32767", false,
         L"Too large: the image of a Letter page would pass 2 GB.", {}, {}},
        {"", 1, nullptr, nullptr, L"30437", false, L"", L"1080", false,
         L"Too large: the image of a Letter page would pass 2 GB.", {}, {}},
        {"", 1, nullptr, L"23519", L"", false, L"", L"1080", false,
         L"Too large: the image of a Letter page would pass 2 GB.", {}, {}},
        {"", 1, nullptr, nullptr, L"30436", false, L"", L"1080", true, nullptr, {L"300", kNone, L"30436"},
         {23518, 30436}},
        {"", 1, nullptr, L"", L"", false, L"", L"1080", false,
         L"Give a width, a height or both: 1 to 32767 pixels each.", {}, {}},
        {"", 1, nullptr, L"0", L"1080", false, L"", L"1080", false,
         L"Give a width, a height or both: 1 to 32767 pixels each.", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ini << " fit " << c.fit << " width "
                                        << testenv::Narrow(c.width ? c.width : L"-") << " height "
                                        << testenv::Narrow(c.height ? c.height : L"-"));
        WriteSettings(c.ini);
        const std::string before = SettingsBytes();
        bool shownFit = false, ok = false, dpiOpen = false, fitFieldsOpen = false;
        std::wstring shownWidth, shownHeight, dpiLine, fitLine;
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            shownFit = IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED;
            shownWidth = ItemText(dialog, IDC_SETTINGS_FIT_WIDTH);
            shownHeight = ItemText(dialog, IDC_SETTINGS_FIT_HEIGHT);
            if (c.fit >= 0 && shownFit != (c.fit == 1)) SendDlgItemMessageW(dialog, IDC_SETTINGS_FIT, BM_CLICK, 0, 0);
            if (c.dpi) SetDlgItemTextW(dialog, IDC_SETTINGS_DPI, c.dpi);
            if (c.width) SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_WIDTH, c.width);
            if (c.height) SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_HEIGHT, c.height);
            dpiLine = ItemText(dialog, IDC_SETTINGS_SIZE);
            fitLine = ItemText(dialog, IDC_SETTINGS_FIT_SIZE);
            ok = IsWindowEnabled(GetDlgItem(dialog, IDOK));
            const bool fitted = IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED;
            dpiOpen = IsWindowEnabled(GetDlgItem(dialog, IDC_SETTINGS_DPI)) != FALSE;
            fitFieldsOpen = IsWindowEnabled(GetDlgItem(dialog, IDC_SETTINGS_FIT_WIDTH)) &&
                            IsWindowEnabled(GetDlgItem(dialog, IDC_SETTINGS_FIT_HEIGHT));
            EXPECT_EQ(dpiOpen, !fitted) << "the dpi field is open only while it is in force";
            EXPECT_EQ(fitFieldsOpen, fitted);
            if (!ok) SendMessageW(dialog, WM_COMMAND, IDOK, 0);  // Enter, which reaches OK even when it is closed
            testenv::EndDialogAs(dialog, ok ? DialogEnd::kOk : DialogEnd::kCancel);
        });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
        EXPECT_EQ(driver.dialogs(), 1);
        EXPECT_EQ(shownFit, c.shownFit);
        EXPECT_EQ(shownWidth, c.shownWidth);
        EXPECT_EQ(shownHeight, c.shownHeight);
        EXPECT_EQ(ok, c.ok);
        if (!JapaneseInterface()) {
            if (c.fitLine) {
                EXPECT_EQ(fitLine, c.fitLine);
            }
            if (!dpiOpen) {
                EXPECT_EQ(dpiLine, L"Not used while pages fit a size in pixels.");
            }
        }
        if (!c.ok) {
            EXPECT_EQ(SettingsBytes(), before) << "refused, yet written";
            continue;
        }
        EXPECT_EQ(Value(L"UserSetting", L"dpi"), c.written[0]);
        EXPECT_EQ(Value(L"UserSetting", L"width"), c.written[1]);
        EXPECT_EQ(Value(L"UserSetting", L"height"), c.written[2]);
        // Once the key is removed, no second line of it is there instead.
        for (const char* key : {"width=", "height="}) {
            const std::wstring wkey = testenv::Widen(std::string(key, strlen(key) - 1));
            if (Value(L"UserSetting", wkey.c_str()) == kNone) {
                EXPECT_EQ(SettingsBytes().find(key), std::string::npos) << SettingsBytes();
            }
        }
        // What the pages get is what the line said.
        HLOCAL block = nullptr;
        ASSERT_EQ(api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &block), 0);
        const auto* entry = static_cast<const HostEntryW*>(block);
        const uint64_t stride = (3 * static_cast<uint64_t>(c.letter[0]) + 3) & ~3ull;
        EXPECT_EQ(entry->filesize, 54 + stride * static_cast<uint64_t>(c.letter[1]));
        LocalFree(block);
    }
}

// The texts of a dialog measured in their own font against their boxes
// (EnumChildWindows callback; a named CALLBACK, as a lambda cannot be a
// 32-bit __stdcall pointer).
struct TextsSeen {
    std::vector<std::string> cut;  // each text that does not fit, with what it needs and has
    int measured = 0;
};

// The text as drawn: "&&" is "&", a lone "&" marks the next letter and takes no room.
std::wstring Drawn(const std::wstring& text, bool prefixes) {
    if (!prefixes) return text;
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

// The lines a text needs in a box width wide. Where the font has every
// character, as the system wraps it (at spaces). A font without some of them
// (no Japanese font installed) draws those narrower than a font that has them:
// each then counts as wide as the font is high (em), as Japanese letters are,
// and the text may break between any two letters, as Japanese text does.
LONG LinesNeeded(HDC dc, const std::wstring& text, LONG width, const TEXTMETRICW& metrics, LONG* widest) {
    std::vector<WORD> glyphs(text.size());
    GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    bool missing = false;
    for (WORD g : glyphs) missing = missing || g == 0xFFFF;
    if (!missing) {
        RECT need = {0, 0, width, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &need,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        *widest = need.right;
        return (need.bottom + metrics.tmHeight - 1) / metrics.tmHeight;
    }
    const LONG em = metrics.tmHeight - metrics.tmInternalLeading;
    LONG lines = 1, line = 0;
    *widest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        SIZE size = {};
        GetTextExtentPoint32W(dc, &text[i], 1, &size);
        const LONG advance = glyphs[i] == 0xFFFF ? em : size.cx;
        if (line + advance > width && line > 0) {
            ++lines;
            line = 0;
        }
        line += advance;
        if (line > *widest) *widest = line;
    }
    return lines;
}

BOOL CALLBACK MeasureText(HWND item, LPARAM param) {
    TextsSeen& seen = *reinterpret_cast<TextsSeen*>(param);
    wchar_t kind[16] = {};
    GetClassNameW(item, kind, 16);
    const LONG style = GetWindowLongW(item, GWL_STYLE);
    const bool label = lstrcmpiW(kind, L"Static") == 0;
    const bool button = lstrcmpiW(kind, L"Button") == 0;
    const std::wstring text = Drawn(testenv::WindowText(item), !(label && (style & SS_NOPREFIX)));
    if (text.empty() || !(label || button)) return TRUE;
    RECT box = {};
    GetClientRect(item, &box);
    HDC dc = GetDC(item);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(item, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    // A check box's text starts after its box; a push button's keeps clear of its edges.
    const LONG type = style & BS_TYPEMASK;
    const bool check = button && (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX);
    const LONG width = box.right - (!button ? 0 : check ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 8);
    LONG widest = 0;
    const LONG lines = LinesNeeded(dc, text, width, metrics, &widest);
    SelectObject(dc, old);
    ReleaseDC(item, dc);
    ++seen.measured;
    // A label may wrap within its box; a button or a check box has one line.
    const LONG room = button ? 1 : box.bottom / metrics.tmHeight;
    if (widest > width || lines > (room > 0 ? room : 1))
        seen.cut.push_back(testenv::Narrow(text, CP_UTF8) + ": needs " + std::to_string(lines) + " lines, " +
                           std::to_string(widest) + " wide; has " + std::to_string(room) + " of " +
                           std::to_string(width));
    return TRUE;
}

// Every text of the dialog is whole in its box, in its own font, at any value
// the dialog takes: the labels, the size lines at their longest numbers, the
// refusals and the password line.
TEST_F(ConfigurationDialog, EveryLineIsWholeAtAnyAcceptedValue) {
    struct State {
        const char* ini;
        const wchar_t *dpi, *width, *height;  // typed (null: left as shown)
        int fit;                              // 0 or 1: the box clicked until it is so (-1: left)
        bool forget;
    } states[] = {
        {"", nullptr, nullptr, nullptr, -1, false},
        {"", L"11111", nullptr, nullptr, 0, false},  // 2666.64 pixels per inch, 22666 x 29333
        {"", L"11528", nullptr, nullptr, 0, false},  // the largest dpi a Letter page takes
        {"", L"11529", nullptr, nullptr, 0, false},
        {"", L"0", nullptr, nullptr, 0, false},
        {"[UserSetting]\r\nheight=1080\r\n", nullptr, nullptr, nullptr, -1, false},
        {"", nullptr, L"23518", L"30436", 1, false},  // the largest both ways
        {"", nullptr, L"23518", L"", 1, false},
        {"", nullptr, L"22502", L"", 1, false},  // an A0 page gets none
        {"", nullptr, L"", L"32767", 1, false},
        {"", nullptr, L"", L"", 1, false},
        {"[SystemSetting]\r\npw=x\r\n", nullptr, nullptr, nullptr, -1, true},
    };
    for (const State& st : states) {
        SCOPED_TRACE(testing::Message() << st.ini << testenv::Narrow(st.dpi ? st.dpi : L"") << " "
                                        << testenv::Narrow(st.width ? st.width : L"") << " x "
                                        << testenv::Narrow(st.height ? st.height : L""));
        WriteSettings(st.ini);
        TextsSeen look;
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            const bool fitted = IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED;
            if (st.fit >= 0 && fitted != (st.fit == 1)) SendDlgItemMessageW(dialog, IDC_SETTINGS_FIT, BM_CLICK, 0, 0);
            if (st.dpi) SetDlgItemTextW(dialog, IDC_SETTINGS_DPI, st.dpi);
            if (st.width) SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_WIDTH, st.width);
            if (st.height) SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_HEIGHT, st.height);
            if (st.forget) SendDlgItemMessageW(dialog, IDC_SETTINGS_FORGET, BM_CLICK, 0, 0);
            EnumChildWindows(dialog, MeasureText, reinterpret_cast<LPARAM>(&look));
            testenv::EndDialogAs(dialog, DialogEnd::kCancel);
        });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
        EXPECT_EQ(driver.dialogs(), 1);
        EXPECT_GE(look.measured, 10);
        for (const std::string& cut : look.cut) ADD_FAILURE() << "cut: " << cut;
    }
}

// What the dialog wrote is what the module reads: pages at the new scale.
TEST_F(ConfigurationDialog, TheModuleReadsWhatOkWrote) {
    WriteSettings("");
    ASSERT_EQ(Settings({L"600", -1, false, DialogEnd::kOk}), 0);
    HLOCAL listing = nullptr;
    ASSERT_EQ(api.GetArchiveInfoW(testenv::Fixture(L"one_page.pdf").c_str(), 0, 0, &listing), 0);
    const auto* entry = static_cast<const HostEntryW*>(listing);
    // 1224 x 1584 pixels, rows of 3 x 1224 + 3 bytes rounded down to four.
    EXPECT_EQ(entry->filesize, 54u + ((3u * 1224 + 3) & ~3u) * 1584);
    LocalFree(listing);
}

TEST_F(ConfigurationDialog, EveryWayOfCancellingWritesNothing) {
    for (DialogEnd end : {DialogEnd::kCancel, DialogEnd::kEscape, DialogEnd::kCloseBox}) {
        for (const char* ini : {kFull, ""}) {
            SCOPED_TRACE(static_cast<int>(end));
            WriteSettings(ini);
            const std::string before = SettingsBytes();
            // The steps differ from the values in kFull, so a write would show. Forget is pressed
            // only where a password exists, as the button is closed otherwise.
            EXPECT_EQ(Settings({L"900", 0, ini[0] != '\0', end}), 0);
            EXPECT_EQ(SettingsBytes(), before);
            EXPECT_EQ(testenv::FileExists(testenv::PrivateSettingsPath()), ini[0] != '\0');
        }
    }
}

TEST_F(ConfigurationDialog, ForgetRemovesEveryRememberedPasswordOnOk) {
    std::string ini = "[UserSetting]\r\ndpi=200\r\n[SystemSetting]\r\npw=dpapi:AAAA\r\n";
    // Numbers are padded to two digits, giving pw01 to pw16 beside the plain pw. These seventeen
    // keys are the ones that must go; pw17 and note lie outside them and must stay.
    for (int i = 1; i <= 16; ++i) ini += "pw" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=p" + std::to_string(i) + "\r\n";
    ini += "pw17=not ours\r\nnote=kept\r\n";
    WriteSettings(ini);

    Shown shown;
    std::wstring state;
    DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
        shown = Read(dialog);
        SendMessageW(GetDlgItem(dialog, IDC_SETTINGS_FORGET), BM_CLICK, 0, 0);
        state = ItemText(dialog, IDC_SETTINGS_FORGET_STATE);
        // Overwrites what Read recorded before the press, so the check after the dialog is about
        // the button once pressed.
        shown.forgetEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_SETTINGS_FORGET));
        // The file is read while the dialog is still open: pressing the button only marks the
        // passwords, and a later Cancel must be able to keep them.
        EXPECT_EQ(Value(L"SystemSetting", L"pw"), L"dpapi:AAAA") << "forgotten before OK";
        testenv::EndDialogAs(dialog, DialogEnd::kOk);
    });
    EXPECT_EQ(api.ConfigurationDlg(nullptr, 1), 0);
    EXPECT_EQ(driver.dialogs(), 1);
    EXPECT_FALSE(shown.forgetEnabled) << "the button stays open once pressed";
    if (!JapaneseInterface()) {
        EXPECT_EQ(state, L"The remembered passwords are forgotten when you press OK.");
    }

    EXPECT_EQ(Value(L"SystemSetting", L"pw"), L"<none>");
    for (int i = 1; i <= 16; ++i) {
        wchar_t key[8];
        swprintf(key, 8, L"pw%02d", i);
        EXPECT_EQ(Value(L"SystemSetting", key), L"<none>") << testenv::Narrow(key);
    }
    // The section is not cleared as a whole; a key that only resembles a password's survives.
    EXPECT_EQ(Value(L"SystemSetting", L"pw17"), L"not ours");
    EXPECT_EQ(Value(L"SystemSetting", L"note"), L"kept");
    EXPECT_EQ(Value(L"UserSetting", L"dpi"), L"200");
}

// A module in a folder named outside the ANSI code page shows and writes the
// settings file beside it, and forgets the passwords kept there.
TEST_F(ConfigurationDialog, BesideAModuleInAFolderOfAnyName) {
    testenv::ScratchDir root;
    const std::wstring folder = root / L"\u043c\u043e\u0434 \u65e5\u672c";  // мод 日本
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring module = testenv::PutModuleInto(folder);
    ASSERT_FALSE(module.empty());
    const std::wstring ini = folder + L"\\morvane.ini";
    const std::string settings = "[UserSetting]\r\ndpi=150\r\n[SystemSetting]\r\npw=secret\r\npw01=older\r\n";
    ASSERT_TRUE(testenv::WriteFileBytes(ini, settings.data(), settings.size()));
    // The suite's copy is let go, so that the loader takes this one.
    api.Unload();
    PluginApi other;
    ASSERT_TRUE(other.Load(module.c_str())) << GetLastError();
    wchar_t loaded[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(other.module, loaded, MAX_PATH), 0u);
    // Confirms which file the loader really took, ignoring letter case as Windows paths do.
    // Without it the test could pass on the suite's own copy and settings.
    ASSERT_EQ(lstrcmpiW(loaded, module.c_str()), 0) << "another copy of the module answered";
    ASSERT_NE(other.ConfigurationDlg, nullptr);
    Shown shown;
    DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
        shown = Read(dialog);
        Perform(dialog, {L"600", 1, true, DialogEnd::kOk});
    });
    EXPECT_EQ(other.ConfigurationDlg(nullptr, 1), 0);
    // This module goes before the suite's copy is loaded again, and the reload is needed because
    // later tests share the static api.
    other.Unload();
    ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError();
    EXPECT_EQ(driver.dialogs(), 1);
    EXPECT_EQ(shown.dpi, L"150");
    EXPECT_TRUE(shown.forgetEnabled);
    wchar_t value[64];
    // Read straight from this folder's file, since Value looks only at the suite's own settings.
    GetPrivateProfileStringW(L"UserSetting", L"dpi", L"", value, 64, ini.c_str());
    EXPECT_STREQ(value, L"600");
    GetPrivateProfileStringW(L"UserSetting", L"fast", L"", value, 64, ini.c_str());
    EXPECT_STREQ(value, L"1");
    for (const wchar_t* key : {L"pw", L"pw01"}) {
        GetPrivateProfileStringW(L"SystemSetting", key, L"<none>", value, 64, ini.c_str());
        EXPECT_STREQ(value, L"<none>");
    }
    const std::vector<unsigned char> bytes = testenv::ReadFileBytes(ini);
    // In UTF-16 every ASCII letter carries a zero byte, so a single NUL would betray a file
    // converted on writing.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find('\0'), std::string::npos) << "no longer an ANSI file";
}

// OK when the settings file cannot be written (here a folder holds its name).
TEST_F(ConfigurationDialog, OkThatCannotWriteGivesTheWriteError) {
    const std::wstring path = testenv::PrivateSettingsPath();
    // A settings file left under this name would keep the folder from being created.
    DeleteFileW(path.c_str());
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_EQ(Settings({L"600", 1, false, DialogEnd::kOk}), 9);
    // With the same obstacle in place Cancel still gives 0, as it has nothing to write. The folder
    // is removed by TearDown.
    EXPECT_EQ(Settings({L"600", 1, false, DialogEnd::kCancel}), 0);
}

TEST_F(ConfigurationDialog, AboutBoxShowsTheVersion) {
    // The version resource of the module: product, file version, the engine's version.
    const std::wstring module = testenv::PrivateModuleCopy();
    DWORD ignored = 0;
    // The size is 0 when the module has no version resource, which the ASSERT below reports before
    // the data is used.
    std::vector<BYTE> info(GetFileVersionInfoSizeW(module.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(module.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    // The value points into info, so it is copied out as a string. The block name 040904B0 is US
    // English in Unicode. A missing entry gives an empty string and fails the comparison instead
    // of reading through null.
    auto text = [&](const wchar_t* name) {
        void* value = nullptr;
        UINT length = 0;
        std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueW(info.data(), key.c_str(), &value, &length) && value ? std::wstring(static_cast<wchar_t*>(value))
                                                                                  : std::wstring();
    };
    EXPECT_EQ(text(L"ProductName"), L"morvane");
    EXPECT_EQ(text(L"FileVersion"), MORVANE_VERSION_WIDE);
    EXPECT_EQ(text(L"Comments"), MORVANE_ENGINE_WIDE);
    // Module and test share this macro, so the comparison above would also hold if both carried
    // the fallback text.
    EXPECT_NE(std::wstring(MORVANE_ENGINE_WIDE), L"PDFium unknown") << "the engine's version.json was not read";

    // Closing the box or pressing Escape has to give 0 just as OK does.
    for (DialogEnd end : {DialogEnd::kOk, DialogEnd::kCloseBox, DialogEnd::kEscape}) {
        std::wstring caption, about;
        DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
            caption = testenv::WindowText(dialog);
            about = ItemText(dialog, IDC_ABOUT_TEXT);
            testenv::EndDialogAs(dialog, end);
        });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, 0), 0);
        EXPECT_EQ(driver.dialogs(), 1);
        EXPECT_FALSE(driver.forced());
        EXPECT_EQ(caption, JapaneseInterface() ? L"morvane \u306B\u3064\u3044\u3066" : L"About morvane");
        // Searched for rather than compared whole, because the text holds both the version and the
        // engine's name.
        EXPECT_NE(about.find(L"morvane " MORVANE_VERSION_WIDE), std::wstring::npos) << testenv::Narrow(about);
        EXPECT_NE(about.find(MORVANE_ENGINE_WIDE), std::wstring::npos) << testenv::Narrow(about);
    }
}

TEST_F(ConfigurationDialog, OtherFunctionsAreNotServed) {
    WriteSettings("");
    for (int fnc : {2, 3, -1, 100, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(fnc);
        // No dialog is expected, but one that did appear would block the call; the driver would
        // end it and count it.
        DialogDriver driver(GetCurrentThreadId(), [](HWND dialog) { testenv::EndDialogAs(dialog, DialogEnd::kEscape); });
        EXPECT_EQ(api.ConfigurationDlg(nullptr, fnc), -1);
        EXPECT_EQ(driver.dialogs(), 0);
    }
    EXPECT_FALSE(testenv::FileExists(testenv::PrivateSettingsPath()));
}

// Both dialogs are owned by the host's window and centred on it, kept on the
// screen; without a window (or with a handle that is none) centred on the screen.
TEST_F(ConfigurationDialog, OwnedByAndCentredOnTheParent) {
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    // With a dialog 300 wide, the first parent spans 120 to 760 and puts it at (120 + 760 - 300) /
    // 2 = 290. The second spans -500 to 100, which gives -350, so the dialog must move to the left
    // edge of the work area.
    struct Case {
        int x, y, width, height;  // the parent window; width 0: none
        bool bogus;               // a handle that names no window
        const char* what;
    } cases[] = {
        {120, 90, 640, 480, false, "a parent window"},
        {-500, -400, 600, 450, false, "a parent mostly off the screen"},
        {0, 0, 0, 0, false, "no parent"},
        {0, 0, 0, 0, true, "a handle that is no window"},
    };
    for (int fnc : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (fnc ? " (settings)" : " (about)"));
            // STATIC is a system class, so the parent needs no class registration or window
            // procedure of its own.
            HWND parent = c.width ? CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.x, c.y,
                                                    c.width, c.height, nullptr, nullptr, nullptr, nullptr)
                                  : c.bogus ? reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7FFF1234)) : nullptr;
            Shown shown;
            DialogDriver driver(GetCurrentThreadId(), [&](HWND dialog) {
                // Owner and frame are taken before the end, as the window no longer exists once
                // the call returns.
                shown.owner = GetWindow(dialog, GW_OWNER);
                shown.frame = WindowRect(dialog);
                testenv::EndDialogAs(dialog, fnc ? DialogEnd::kCancel : DialogEnd::kOk);
            });
            EXPECT_EQ(api.ConfigurationDlg(parent, fnc), 0);
            EXPECT_EQ(driver.dialogs(), 1);
            EXPECT_FALSE(driver.forced());
            RECT area = work;
            if (c.width) {
                EXPECT_EQ(shown.owner, parent);
                area = WindowRect(parent);
            } else {
                // A handle that names no window must not end up as the owner, so it is expected to
                // act like no parent at all.
                EXPECT_EQ(shown.owner, nullptr);
            }
            const RECT& f = shown.frame;
            const LONG w = f.right - f.left, h = f.bottom - f.top;
            // Centring may put the corner above or left of the work area; it is then moved to that
            // edge, so the title bar stays within reach.
            LONG x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
            if (x < work.left) x = work.left;
            if (y < work.top) y = work.top;
            // One pixel of slack, because an odd difference can be halved either way.
            EXPECT_NEAR(f.left, x, 1);
            EXPECT_NEAR(f.top, y, 1);
            // Destroyed only after the dialog it owns has ended, and before the next case creates
            // its own.
            if (c.width) DestroyWindow(parent);
        }
    }
}

TEST_F(ConfigurationDialog, JapaneseLabelsOnAJapaneseInterface) {
    if (!JapaneseInterface()) GTEST_SKIP() << "runs on a Japanese user interface";
    WriteSettings("");
    Shown shown;
    EXPECT_EQ(Settings({nullptr, -1, false, DialogEnd::kCancel}, &shown), 0);
    EXPECT_EQ(shown.caption, L"morvane \u306E\u8A2D\u5B9A");  // の設定
    EXPECT_EQ(shown.cancel, L"\u30AD\u30E3\u30F3\u30BB\u30EB");
    // The numbers are those of the default 300 dpi, as in the English test; only the wording
    // differs.
    EXPECT_EQ(shown.size, L"72 \u30D4\u30AF\u30BB\u30EB/\u30A4\u30F3\u30C1: \u30EC\u30BF\u30FC\u5224\u306E\u30DA\u30FC"
                          L"\u30B8\u306F 612 \u00D7 792 \u30D4\u30AF\u30BB\u30EB");
}

}  // namespace
