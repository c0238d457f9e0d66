#include "settings/prompt.h"

#include <shlwapi.h>

#include "interface/module.h"
#include "settings/module_dialog.h"
#include "settings/settings.h"
#include "win/handles.h"

namespace morvane {

int PromptOutcome = 0;

namespace {

// PromptOutcome is module-wide: it tells of the one prompt on screen.
win::CriticalSection g_promptLock;
// Under the prompt lock: the prompts confirmed so far, and what the last of
// them confirmed, for the requests that waited behind it.
unsigned g_confirmedPrompts = 0;
Password g_lastConfirmed;

void EndPrompt(HWND dialog, int outcome) {
    PromptOutcome = outcome;
    EndDialog(dialog, outcome);
}

void Confirm(HWND dialog) {
    // Read as wide text: any letters the user can type, whatever the code page.
    Password typed;
    GetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, typed.text, kPasswordCapacity);
    StoreRememberedPassword(typed.text);
    // The opener tries what was typed, whether or not it could be remembered.
    if (auto* target = reinterpret_cast<Password*>(GetWindowLongPtrW(dialog, DWLP_USER)))
        lstrcpynW(target->text, typed.text, kPasswordCapacity);
    EndPrompt(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetFocus(GetDlgItem(dialog, IDC_PASSWORD_EDIT));
        return FALSE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            Confirm(dialog);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndPrompt(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndPrompt(dialog, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

namespace {

// What the prompt is shown for: where the confirmed text goes, and the name
// of the document (null or empty: none).
struct PromptRequest {
    Password* typed;
    const wchar_t* documentName;
};

constexpr int kNameLineCapacity = 600;
constexpr int kNameShownMost = 512;  // characters of a name ever put on the line
constexpr wchar_t kEllipsis = L'\u2026';

// The text of the name line with the first head and the last tail characters
// of name (length characters), an ellipsis between them when some are left out.
int ComposeNameLine(const wchar_t* name, int length, int head, int tail, wchar_t* line) {
    const bool japanese = JapaneseInterface();
    const wchar_t* before = japanese ? L"" : L"Password for ";
    const wchar_t* after = japanese ? L" \u306E\u30D1\u30B9\u30EF\u30FC\u30C9:" : L":";  // " のパスワード:"
    int n = 0;
    auto put = [&](const wchar_t* text, int count) {
        for (int i = 0; i < count && text[i] && n < kNameLineCapacity - 1; ++i) line[n++] = text[i];
    };
    put(before, lstrlenW(before));
    put(name, head);
    if (head + tail < length && n < kNameLineCapacity - 1) line[n++] = kEllipsis;
    put(name + length - tail, tail);
    put(after, lstrlenW(after));
    line[n] = L'\0';
    return n;
}

// Text widths in a window's font, as the window draws it.
class TextMeasure {
public:
    TextMeasure(HWND window, HFONT font) : window_(window), dc_(GetDC(window)) {
        if (dc_ && font) oldFont_ = SelectObject(dc_, font);
    }
    ~TextMeasure() {
        if (!dc_) return;
        if (oldFont_) SelectObject(dc_, oldFont_);
        ReleaseDC(window_, dc_);
    }
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;

    // True when the text fits in width pixels (or cannot be measured).
    bool Fits(const wchar_t* text, int length, LONG width) const {
        SIZE size = {};
        if (!dc_ || !GetTextExtentPoint32W(dc_, text, length, &size)) return true;
        return size.cx <= width;
    }

private:
    HWND window_;
    HDC dc_;
    HGDIOBJ oldFont_ = nullptr;
};

// The longest name line that fits the line's width: the whole name, or as
// much of its start and end as fits around an ellipsis. A character made of
// two code units is never split.
void FitNameLine(HWND line, HFONT font, const wchar_t* name) {
    const int length = lstrlenW(name);
    RECT client;
    GetClientRect(line, &client);
    TextMeasure measure(line, font);
    wchar_t text[kNameLineCapacity];
    int count = 0;
    for (int keep = length <= kNameShownMost ? length : kNameShownMost; keep >= 0; --keep) {
        // All of it, or the start and the end in halves.
        int head = keep == length ? length : (keep + 1) / 2;
        int tail = keep == length ? 0 : keep / 2;
        if (head > 0 && IS_HIGH_SURROGATE(name[head - 1])) --head;
        if (tail > 0 && IS_LOW_SURROGATE(name[length - tail])) --tail;
        count = ComposeNameLine(name, length, head, tail, text);
        if (measure.Fits(text, count, client.right)) break;
    }
    SetWindowTextW(line, text);
}

// Moves a control of the dialog down by dy pixels.
void MoveDown(HWND dialog, int id, int dy) {
    HWND control = GetDlgItem(dialog, id);
    RECT r;
    if (!control || !GetWindowRect(control, &r)) return;
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    SetWindowPos(control, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

constexpr int kMovedDown[] = {IDC_PASSWORD_EDIT, IDOK, IDCANCEL};

// The name line above the edit box: the dialog grows by one line and the
// edit box and buttons move down by as much.
void AddNameLine(HWND dialog, const wchar_t* documentName) {
    const wchar_t* name = PathFindFileNameW(documentName);
    if (!name || !name[0]) return;
    RECT place = {7, 7, 228, 15};  // dialog units: the edit box's left and width, one line high
    RECT step = {0, 0, 0, 12};     // that line and the gap below it
    MapDialogRect(dialog, &place);
    MapDialogRect(dialog, &step);
    const int dy = step.bottom;
    for (int id : kMovedDown) MoveDown(dialog, id, dy);
    RECT frame;
    if (GetWindowRect(dialog, &frame))
        SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + dy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const DWORD style = WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    HWND line = CreateWindowExW(0, L"STATIC", L"", style, place.left, place.top, place.right - place.left,
                                place.bottom - place.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PASSWORD_NAME)), g_moduleHandle,
                                nullptr);
    if (!line) return;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    SendMessageW(line, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    FitNameLine(line, font, name);
}

// The prompt as the module shows it: the dialog of PasswordDialogProc with the
// document's name above the edit box, centred on its owner.
INT_PTR CALLBACK PromptDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        const auto* request = reinterpret_cast<const PromptRequest*>(lParam);
        INT_PTR result = PasswordDialogProc(dialog, message, wParam, reinterpret_cast<LPARAM>(request->typed));
        if (request->documentName) AddNameLine(dialog, request->documentName);
        CentreDialog(dialog);
        return result;
    }
    return PasswordDialogProc(dialog, message, wParam, lParam);
}

}  // namespace

unsigned ConfirmedPrompts() {
    auto guard = g_promptLock.lock();
    return g_confirmedPrompts;
}

PromptAnswer AskForPasswordSince(Password& typed, const wchar_t* documentName, unsigned* seen) {
    auto guard = g_promptLock.lock();
    if (g_confirmedPrompts != *seen) {
        *seen = g_confirmedPrompts;
        lstrcpynW(typed.text, g_lastConfirmed.text, kPasswordCapacity);
        return PromptAnswer::kConfirmedMeanwhile;
    }
    PromptOutcome = 0;
    PromptRequest request = {&typed, documentName};
    INT_PTR result = ShowModuleDialog(IDD_PASSWORD, GetActiveWindow(), PromptDialogProc,
                                      reinterpret_cast<LPARAM>(&request));
    // 1 is the confirmed end; 0 a cancelled one, or no owner; -1 no dialog at all.
    if (result != 1 || PromptOutcome != 1) return PromptAnswer::kCancelled;
    *seen = ++g_confirmedPrompts;
    lstrcpynW(g_lastConfirmed.text, typed.text, kPasswordCapacity);
    return PromptAnswer::kConfirmed;
}

const PasswordPrompt& UserPrompt() {
    static constexpr PasswordPrompt kPrompt = {ConfirmedPrompts, AskForPasswordSince};
    return kPrompt;
}

}  // namespace morvane
