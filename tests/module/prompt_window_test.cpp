// The password prompt as the user sees it, through the built module: it names
// the document it asks for (shortened in the middle when the name is long),
// speaks the interface language, and is centred on the host's window or, with
// none, on the screen. Read from its window while it is shown, then cancelled.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/plugin_api.h"
#include "settings/prompt.h"
#include "support/prompt_watcher.h"
#include "support/test_env.h"

using namespace morvane;

namespace {

bool JapaneseInterface() { return PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE; }

const wchar_t kEllipsis = L'\u2026';

std::wstring Text(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

RECT Frame(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// What the prompt showed.
struct Seen {
    std::wstring caption, nameLine, ok, cancel;
    HWND owner = nullptr;
    RECT frame = {}, client = {}, line = {}, edit = {}, okButton = {};
    bool lineFits = false;
};

Seen Look(HWND dialog) {
    Seen s;
    s.caption = Text(dialog);
    HWND line = GetDlgItem(dialog, IDC_PASSWORD_NAME);
    s.nameLine = Text(line);
    s.ok = Text(GetDlgItem(dialog, IDOK));
    s.cancel = Text(GetDlgItem(dialog, IDCANCEL));
    s.owner = GetWindow(dialog, GW_OWNER);
    s.frame = Frame(dialog);
    GetClientRect(dialog, &s.client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&s.client), 2);
    s.line = Frame(line);
    s.edit = Frame(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
    s.okButton = Frame(GetDlgItem(dialog, IDOK));
    // The line's text in its own font fits its width.
    if (line) {
        HDC dc = GetDC(line);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
        SIZE size = {};
        GetTextExtentPoint32W(dc, s.nameLine.c_str(), static_cast<int>(s.nameLine.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(line, dc);
        RECT client;
        GetClientRect(line, &client);
        s.lineFits = size.cx > 0 && size.cx <= client.right;
    }
    return s;
}

class PromptWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testenv::LoadPrivateModule(api, "")) << GetLastError(); }
    static void TearDownTestSuite() { api.Unload(); }
    void TearDown() override {
        DeleteFileW(testenv::PrivateSettingsPath().c_str());
        EXPECT_TRUE(testenv::WorkingFiles().empty()) << "working copy left behind";
    }

    // Lists a protected document named name (a copy of a fixture), answers
    // the prompt by cancelling it, and gives what the prompt showed.
    static Seen ListProtected(const std::wstring& name) {
        testenv::ScratchDir dir;
        const std::wstring path = dir / name;
        EXPECT_TRUE(CopyFileW(testenv::Fixture(L"protected_aes256.pdf").c_str(), path.c_str(), FALSE));
        Seen seen;
        testenv::PromptWatcher watcher(GetCurrentThreadId(), [&](HWND dialog) {
            seen = Look(dialog);
            return testenv::PromptReply{};
        });
        HLOCAL listing = nullptr;
        EXPECT_EQ(api.GetArchiveInfoW(path.c_str(), 0, 0, &listing), 2);  // cancelled
        EXPECT_EQ(listing, nullptr);
        EXPECT_EQ(watcher.prompts(), 1);
        EXPECT_FALSE(watcher.forced());
        return seen;
    }
    static PluginApi api;
};
PluginApi PromptWindow::api;

// The line around the name in the interface language.
std::wstring Before() { return JapaneseInterface() ? L"" : L"Password for "; }
std::wstring After() { return JapaneseInterface() ? L" \u306E\u30D1\u30B9\u30EF\u30FC\u30C9:" : L":"; }

TEST_F(PromptWindow, NamesTheDocumentByItsFileName) {
    const wchar_t* names[] = {
        L"report.pdf",
        L"\u043E\u0442\u0447\u0451\u0442 2024.pdf",  // outside the ANSI code page
        L"a&b.pdf",                                  // shown as it is, no mnemonic
        L"\u79D8\u5BC6\u306E\u66F8\u985E.pdf",
    };
    for (bool fast : {false, true}) {
        // Fast mode opens the document by another road.
        const std::string ini = fast ? "[UserSetting]\r\nfast=1\r\n" : "";
        ASSERT_TRUE(testenv::WriteFileBytes(testenv::PrivateSettingsPath(), ini.data(), ini.size()));
        for (const wchar_t* name : names) {
            SCOPED_TRACE(testenv::Narrow(name, CP_UTF8) + (fast ? " (fast mode)" : ""));
            Seen seen = ListProtected(name);
            EXPECT_EQ(seen.nameLine, Before() + name + After());
            EXPECT_TRUE(seen.lineFits);
        }
    }
}

// A name too long for the line keeps its start and its end (the extension),
// with an ellipsis in the middle, and fits the line; a character of two code
// units is never split.
TEST_F(PromptWindow, LongNamesAreShortenedInTheMiddle) {
    std::wstring letters, pairs;
    for (int i = 0; i < 180; ++i) letters += static_cast<wchar_t>(L'a' + i % 26);
    for (int i = 0; i < 60; ++i) pairs += L"\U0001F4C4";  // a page, outside the basic plane
    const std::wstring names[] = {letters + L".pdf", L"start " + pairs + L" end.pdf", pairs + L".pdf"};
    for (const std::wstring& name : names) {
        SCOPED_TRACE(testenv::Narrow(name, CP_UTF8));
        Seen seen = ListProtected(name);
        const std::wstring& line = seen.nameLine;
        EXPECT_TRUE(seen.lineFits) << testenv::Narrow(line, CP_UTF8);
        ASSERT_GT(line.size(), Before().size() + After().size());
        EXPECT_EQ(line.substr(0, Before().size()), Before());
        EXPECT_EQ(line.substr(line.size() - After().size()), After());
        const std::wstring shown = line.substr(Before().size(), line.size() - Before().size() - After().size());
        const size_t cut = shown.find(kEllipsis);
        ASSERT_NE(cut, std::wstring::npos) << testenv::Narrow(line, CP_UTF8);
        const std::wstring head = shown.substr(0, cut), tail = shown.substr(cut + 1);
        EXPECT_EQ(name.substr(0, head.size()), head);
        EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
        EXPECT_LT(head.size() + tail.size(), name.size());
        EXPECT_GE(head.size() + tail.size(), 10u) << "shortened far more than the line needs";
        // Halves, give or take the code unit of a pair kept whole.
        EXPECT_LE(head.size() > tail.size() ? head.size() - tail.size() : tail.size() - head.size(), 2u);
        EXPECT_GE(tail.size(), 4u);
        EXPECT_EQ(tail.substr(tail.size() - 4), L".pdf");
        for (const std::wstring& part : {head, tail}) {
            ASSERT_FALSE(part.empty());
            EXPECT_FALSE(IS_HIGH_SURROGATE(part.back())) << "a pair split";
            EXPECT_FALSE(IS_LOW_SURROGATE(part.front())) << "a pair split";
        }
    }
}

// The prompt of the template with the name line above the edit box: nothing overlaps
// and everything lies inside the dialog.
TEST_F(PromptWindow, TheNameLineSitsAboveTheEditBox) {
    Seen seen = ListProtected(L"report.pdf");
    EXPECT_LE(seen.line.bottom, seen.edit.top);
    EXPECT_LE(seen.edit.bottom, seen.okButton.top);
    EXPECT_GE(seen.line.left, seen.client.left);
    EXPECT_LE(seen.line.right, seen.client.right);
    EXPECT_LE(seen.okButton.bottom, seen.client.bottom);
    EXPECT_EQ(seen.line.left, seen.edit.left);
}

TEST_F(PromptWindow, EnglishLabelsOffAJapaneseInterface) {
    if (JapaneseInterface()) GTEST_SKIP() << "runs on an interface other than Japanese";
    Seen seen = ListProtected(L"report.pdf");
    EXPECT_EQ(seen.caption, L"Enter password!");
    EXPECT_EQ(seen.ok, L"OK");
    EXPECT_EQ(seen.cancel, L"Cancel");
    EXPECT_EQ(seen.nameLine, L"Password for report.pdf:");
}

TEST_F(PromptWindow, JapaneseLabelsOnAJapaneseInterface) {
    if (!JapaneseInterface()) GTEST_SKIP() << "runs on a Japanese user interface";
    Seen seen = ListProtected(L"report.pdf");
    EXPECT_EQ(seen.caption, L"Enter password!");
    EXPECT_EQ(seen.ok, L"OK");
    EXPECT_EQ(seen.cancel, L"\u30AD\u30E3\u30F3\u30BB\u30EB");
    EXPECT_EQ(seen.nameLine, L"report.pdf \u306E\u30D1\u30B9\u30EF\u30FC\u30C9:");
}

// Owned by the calling thread's active window and centred on it, kept within
// the screen; with no window, centred on the screen.
TEST_F(PromptWindow, CentredOnTheHostWindowOrTheScreen) {
    RECT work;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    struct Case {
        int x, y, width, height;  // width 0: no window
        const char* what;
    } cases[] = {
        {150, 100, 600, 420, "a host window"},
        {-450, -350, 600, 420, "a host window mostly off the screen"},
        {0, 0, 0, 0, "no window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND host = c.width ? CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.x, c.y,
                                              c.width, c.height, nullptr, nullptr, nullptr, nullptr)
                            : nullptr;
        if (host) {
            SetActiveWindow(host);
            ASSERT_EQ(GetActiveWindow(), host);
        } else {
            ASSERT_EQ(GetActiveWindow(), nullptr);
        }
        Seen seen = ListProtected(L"report.pdf");
        EXPECT_EQ(seen.owner, host);
        const RECT area = host ? Frame(host) : work;
        const LONG w = seen.frame.right - seen.frame.left, h = seen.frame.bottom - seen.frame.top;
        LONG x = (area.left + area.right - w) / 2, y = (area.top + area.bottom - h) / 2;
        if (x < work.left) x = work.left;
        if (y < work.top) y = work.top;
        EXPECT_NEAR(seen.frame.left, x, 1);
        EXPECT_NEAR(seen.frame.top, y, 1);
        if (host) DestroyWindow(host);
    }
}

}  // namespace
