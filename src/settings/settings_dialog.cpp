// This file is UTF-8.
#include "settings/settings_dialog.h"

#include <shlwapi.h>

#include "image/page_geometry.h"
#include "settings/module_dialog.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"
#include "settings/settings_table.h"

namespace morvane {

namespace {

constexpr double kLetterWidth = 612, kLetterHeight = 792;  // points
constexpr double kA0Width = 2383.94, kA0Height = 3370.39;   // 841 x 1189 mm
constexpr int kFitDigits = 5;                               // 32767
constexpr int kDefaultFitHeight = 1080;
constexpr int kDpiDigits = 10;                              // 4294967295
constexpr int kLineCapacity = 160;
constexpr int kNumberCapacity = 32;
// The fields of the numbers, as their rows name them.
constexpr int kDpiField = RowOf(Setting::kDpi).dialogControl;
constexpr int kWidthField = RowOf(Setting::kWidth).dialogControl;
constexpr int kHeightField = RowOf(Setting::kHeight).dialogControl;

// What the dialog holds between its messages.
struct SettingsState {
    bool forget = false;             // the forget button was pressed
    DialogEnd result = DialogEnd::kClosed;  // what the dialog gives its caller
};

struct Labels {
    const wchar_t* size;             // pixels per inch, Letter width, height
    const wchar_t* noPicture;
    const wchar_t* dpiNotUsed;
    const wchar_t* nothingRemembered;
    const wchar_t* forgottenOnOk;
    const wchar_t* fitSize;          // Letter width, height, A0 width, height
    const wchar_t* fitSizeNoA0;      // Letter width, height
    const wchar_t* fitTooLarge;
    const wchar_t* noFit;
};

const Labels kEnglish = {
    L"%s pixels per inch: a Letter page is %d \u00D7 %d pixels",
    L"A Letter page has no picture at this setting (300 is the default).",
    L"Not used while pages fit a size in pixels.",
    L"No password is remembered.",
    L"The remembered passwords are forgotten when you press OK.",
    L"A Letter page is %d \u00D7 %d pixels, an A0 page %d \u00D7 %d",
    L"A Letter page is %d \u00D7 %d pixels; an A0 page would pass 2 GB",
    L"Too large: the image of a Letter page would pass 2 GB.",
    L"Give a width, a height or both: 1 to 32767 pixels each.",
};
const Labels kJapanese = {
    L"%s ピクセル/インチ: レター判のページは %d \u00D7 %d ピクセル",
    L"この設定ではレター判のページの画像ができません (既定値は 300)。",
    L"ページの大きさをそろえている間は使いません。",
    L"記憶したパスワードはありません。",
    L"OK を押すと、記憶したパスワードを消去します。",
    L"レター判 %d \u00D7 %d ピクセル、A0 判 %d \u00D7 %d ピクセル",
    L"レター判 %d \u00D7 %d ピクセル、A0 判は画像なし (2 GB 超)",
    L"大きすぎます: レター判のページの画像が 2 GB を超えます。",
    L"幅か高さ、または両方を 1 から 32767 ピクセルで指定します。",
};

const Labels& CurrentLabels() { return JapaneseInterface() ? kJapanese : kEnglish; }

// dpi × 72 / 300 = dpi × 0.24, exactly: the whole part and up to two decimals.
void PixelsPerInch(unsigned dpi, wchar_t (&text)[kNumberCapacity]) {
    const unsigned long long hundredths = static_cast<unsigned long long>(dpi) * 24;
    const unsigned whole = static_cast<unsigned>(hundredths / 100);  // below 2^30
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    if (fraction == 0)
        wnsprintfW(text, kNumberCapacity, L"%u", whole);
    else if (fraction % 10 == 0)
        wnsprintfW(text, kNumberCapacity, L"%u.%u", whole, fraction / 10);
    else
        wnsprintfW(text, kNumberCapacity, L"%u.%02u", whole, fraction);
}

// Decimal digits only, within 32 bits.
bool ParseDpi(const wchar_t* text, unsigned* dpi) {
    unsigned long long value = 0;
    int digits = 0;
    for (; text[digits]; ++digits) {
        if (text[digits] < L'0' || text[digits] > L'9' || digits >= kDpiDigits) return false;
        value = value * 10 + static_cast<unsigned>(text[digits] - L'0');
    }
    if (digits == 0 || value > 0xFFFFFFFFull) return false;
    *dpi = static_cast<unsigned>(value);
    return true;
}

// The line under the dpi field for a dpi text (as typed): the pixels per inch
// it gives and the size in pixels of a Letter page, or why it gives no page.
// False when the text is no dpi the dialog takes.
bool DescribeDpi(const wchar_t* text, unsigned* dpi, wchar_t* line, int capacity) {
    const Labels& labels = CurrentLabels();
    PageGeometry letter;
    unsigned value = 0;
    const bool usable = ParseDpi(text, &value) && (letter = MeasurePage(kLetterWidth, kLetterHeight, value)).renderable;
    wchar_t formatted[kLineCapacity];
    if (usable) {
        wchar_t ppi[kNumberCapacity];
        PixelsPerInch(value, ppi);
        wnsprintfW(formatted, kLineCapacity, labels.size, ppi, letter.width, letter.height);
        *dpi = value;
    } else {
        lstrcpynW(formatted, labels.noPicture, kLineCapacity);
    }
    lstrcpynW(line, formatted, capacity);
    return usable;
}

bool ReadDpiField(HWND dialog, unsigned* dpi, wchar_t* line) {
    wchar_t text[kDpiDigits + 2] = {};
    GetDlgItemTextW(dialog, kDpiField, text, kDpiDigits + 2);
    return DescribeDpi(text, dpi, line, kLineCapacity);
}

bool FitChecked(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED; }

// One side beside "Fit pages to": empty (0, that side follows the page's
// shape) or 1 ... 32767. False for anything else.
bool ReadFitSide(HWND dialog, int id, int32_t* pixels) {
    wchar_t text[kFitDigits + 2] = {};
    GetDlgItemTextW(dialog, id, text, kFitDigits + 2);
    unsigned value = 0;
    if (!text[0]) {
        *pixels = 0;
        return true;
    }
    if (!ParseDpi(text, &value) || value < 1 || value > static_cast<unsigned>(kLargestFitPixels)) return false;
    *pixels = static_cast<int32_t>(value);
    return true;
}

// The width and height typed beside "Fit pages to", when they make a size
// whose Letter page gets a picture, as the dpi field takes only a dpi that
// gives one. The line under them says what a Letter and an A0 page then
// get, or why the size is refused.
bool ReadFitFields(HWND dialog, PageScale* scale, wchar_t* line) {
    const Labels& labels = CurrentLabels();
    PageScale typed;
    if (!ReadFitSide(dialog, kWidthField, &typed.width) ||
        !ReadFitSide(dialog, kHeightField, &typed.height) || !typed.fitted()) {
        lstrcpynW(line, labels.noFit, kLineCapacity);
        return false;
    }
    // A fitted side is at least one pixel: a Letter page without an image is one beyond 2 GB.
    const PageGeometry letter = MeasurePage(kLetterWidth, kLetterHeight, typed);
    if (!letter.renderable) {
        lstrcpynW(line, labels.fitTooLarge, kLineCapacity);
        return false;
    }
    const PageGeometry a0 = MeasurePage(kA0Width, kA0Height, typed);
    if (a0.renderable)
        wnsprintfW(line, kLineCapacity, labels.fitSize, letter.width, letter.height, a0.width, a0.height);
    else
        wnsprintfW(line, kLineCapacity, labels.fitSizeNoA0, letter.width, letter.height);
    *scale = typed;
    return true;
}

// The size lines follow the fields, and only the fields of the scale in
// force are open: the dpi, or, while pages are fitted, width and height (dpi
// is then not used). OK is open when the scale in force gives pictures.
void UpdateSizeLines(HWND dialog) {
    const bool fit = FitChecked(dialog);
    EnableWindow(GetDlgItem(dialog, kDpiField), !fit);
    EnableWindow(GetDlgItem(dialog, kWidthField), fit);
    EnableWindow(GetDlgItem(dialog, kHeightField), fit);
    unsigned dpi = 0;
    wchar_t line[kLineCapacity];
    const bool dpiUsable = ReadDpiField(dialog, &dpi, line);
    SetDlgItemTextW(dialog, IDC_SETTINGS_SIZE, fit ? CurrentLabels().dpiNotUsed : line);
    PageScale scale;
    const bool fits = ReadFitFields(dialog, &scale, line);
    SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_SIZE, fit ? line : L"");
    EnableWindow(GetDlgItem(dialog, IDOK), fit ? fits : dpiUsable);
}

void ShowFitSide(HWND dialog, int id, int32_t pixels) {
    SendDlgItemMessageW(dialog, id, EM_LIMITTEXT, kFitDigits, 0);
    if (pixels > 0)
        SetDlgItemInt(dialog, id, static_cast<UINT>(pixels), FALSE);
    else
        SetDlgItemTextW(dialog, id, L"");
}

void Init(HWND dialog, SettingsState* state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    const UserSettings settings = ReadUserSettings();
    // Every switch as its box.
    for (const SettingRow& row : kSettings)
        if (row.kind == SettingKind::kSwitch)
            CheckDlgButton(dialog, row.dialogControl, settings[row.setting] ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageW(dialog, kDpiField, EM_LIMITTEXT, kDpiDigits, 0);
    SetDlgItemInt(dialog, kDpiField, settings.dpi(), FALSE);
    // Width and height as the file has them; with neither, a screen's height
    // waits in the height field for the box to be checked.
    const PageScale scale = settings.scale();
    ShowFitSide(dialog, kWidthField, scale.width);
    ShowFitSide(dialog, kHeightField, scale.fitted() ? scale.height : kDefaultFitHeight);
    CheckDlgButton(dialog, IDC_SETTINGS_FIT, scale.fitted() ? BST_CHECKED : BST_UNCHECKED);
    if (!AnyRememberedPassword()) {
        EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_FORGET), FALSE);
        SetDlgItemTextW(dialog, IDC_SETTINGS_FORGET_STATE, CurrentLabels().nothingRemembered);
    }
    UpdateSizeLines(dialog);
    CentreDialog(dialog);
}

void MarkForgotten(HWND dialog, SettingsState* state) {
    state->forget = true;
    SetDlgItemTextW(dialog, IDC_SETTINGS_FORGET_STATE, CurrentLabels().forgottenOnOk);
    // The focus leaves the button before it is closed.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_FORGET), FALSE);
}

// Every line of a [UserSetting] key removed: the profile routines remove one
// at a time, and a second line of the key would be read in its place.
constexpr int kMostLinesOfAKey = 64;
bool RemoveUserKey(const wchar_t* key, const wchar_t* path) {
    for (int i = 0; i < kMostLinesOfAKey; ++i) {
        wchar_t value[2] = {};
        GetPrivateProfileStringW(kUserSection, key, L"\x01", value, ARRAYSIZE(value), path);
        if (value[0] == L'\x01') return true;  // the default: no such line (left)
        if (!WritePrivateProfileStringW(kUserSection, key, nullptr, path)) return false;
    }
    return false;
}

// width= or height= as pixels (0: no such line).
bool WriteFitSide(Setting side, int32_t pixels, const wchar_t* path) {
    const wchar_t* key = RowOf(side).key;
    if (pixels <= 0) return RemoveUserKey(key, path);
    wchar_t text[kNumberCapacity];
    wnsprintfW(text, kNumberCapacity, L"%d", pixels);
    return WritePrivateProfileStringW(kUserSection, key, text, path) != FALSE;
}

// A switch as its box has it: 1 or 0, where the row says the dialog writes
// 0, or the file has a line for it already.
bool WriteSwitch(HWND dialog, const SettingRow& row, const wchar_t* path) {
    const bool on = IsDlgButtonChecked(dialog, row.dialogControl) == BST_CHECKED;
    wchar_t present[4] = {};
    if (!on && !row.dialogWritesOff) {
        GetPrivateProfileStringW(kUserSection, row.key, L"", present, ARRAYSIZE(present), path);
        if (!present[0]) return true;
    }
    return WritePrivateProfileStringW(kUserSection, row.key, on ? L"1" : L"0", path) != FALSE;
}

// The settings file as a hand edit leaves it: dpi, fast and annots (when
// checked, or when the file has the line) under [UserSetting]; width and
// height as fitted (a side left empty, or pages not fitted: no such line, so
// that none overrides what the dialog showed); the password keys gone when
// they were to be forgotten. While pages are fitted the dpi field may hold a
// dpi that gives no picture (dpi=0 from the file): it is not in force, and
// its line stays as it was.
DialogEnd Write(HWND dialog, const SettingsState& state) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return DialogEnd::kNotWritten;
    bool written = true;
    unsigned dpi = 0;
    wchar_t line[kLineCapacity];
    if (ReadDpiField(dialog, &dpi, line)) {
        wchar_t dpiText[kNumberCapacity];
        wnsprintfW(dpiText, kNumberCapacity, L"%u", dpi);
        written = WritePrivateProfileStringW(kUserSection, RowOf(Setting::kDpi).key, dpiText, path) != FALSE;
    }
    for (const SettingRow& row : kSettings)
        if (row.kind == SettingKind::kSwitch) written = WriteSwitch(dialog, row, path) && written;
    PageScale fitted;
    if (!FitChecked(dialog) || !ReadFitFields(dialog, &fitted, line)) fitted = PageScale();
    written = WriteFitSide(Setting::kWidth, fitted.width, path) && written;
    written = WriteFitSide(Setting::kHeight, fitted.height, path) && written;
    if (state.forget) {
        ForgetRememberedPasswords();
        written = written && !AnyRememberedPassword();
    }
    return written ? DialogEnd::kClosed : DialogEnd::kNotWritten;
}

// OK, or Enter: taken when the scale in force gives pictures.
void Confirm(HWND dialog, SettingsState* state) {
    unsigned dpi = 0;
    PageScale fitted;
    wchar_t line[kLineCapacity];
    const bool fit = FitChecked(dialog);
    if (fit ? !ReadFitFields(dialog, &fitted, line) : !ReadDpiField(dialog, &dpi, line)) {
        // Enter with OK closed: the fields in force still need a usable value.
        MessageBeep(MB_OK);
        const int field = fit ? kWidthField : kDpiField;
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field)), TRUE);
        return;
    }
    state->result = Write(dialog, *state);
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<SettingsState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        Init(dialog, reinterpret_cast<SettingsState*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kDpiField:
        case kWidthField:
        case kHeightField:
            if (HIWORD(wParam) == EN_CHANGE) UpdateSizeLines(dialog);
            return TRUE;
        case IDC_SETTINGS_FIT:
            if (HIWORD(wParam) == BN_CLICKED) UpdateSizeLines(dialog);
            return TRUE;
        case IDC_SETTINGS_FORGET:
            if (HIWORD(wParam) == BN_CLICKED && state) MarkForgotten(dialog, state);
            return TRUE;
        case IDOK:
            if (state) Confirm(dialog, state);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

DialogEnd ShowSettingsDialog(HWND parent) {
    if (parent && !IsWindow(parent)) parent = nullptr;
    SettingsState state;
    INT_PTR ended = ShowModuleDialog(IDD_SETTINGS, parent, SettingsDialogProc, reinterpret_cast<LPARAM>(&state));
    if (ended == -1 || ended == 0) return DialogEnd::kNotShown;
    return ended == IDOK ? state.result : DialogEnd::kClosed;
}

}  // namespace morvane
