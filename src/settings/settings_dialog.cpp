// This file is UTF-8.
#include "settings/settings_dialog.h"

#include <shlwapi.h>

#include "pages/page_geometry.h"
#include "settings/module_dialog.h"
#include "settings/settings.h"
#include "settings/settings_keys.h"

namespace {

constexpr double kLetterWidth = 612, kLetterHeight = 792;  // points
constexpr double kA0Width = 2383.94, kA0Height = 3370.39;   // 841 x 1189 mm
constexpr int kFitDigits = 5;                               // 32767
constexpr int kDefaultFitHeight = 1080;
constexpr int kDpiDigits = 10;                              // 4294967295
constexpr int kLineCapacity = 160;
constexpr int kNumberCapacity = 32;

// What the dialog holds between its messages.
struct SettingsState {
    bool forget = false;             // the forget button was pressed
    DialogEnd result = DialogEnd::kClosed;  // what the dialog gives its caller
};

struct Labels {
    const wchar_t* size;             // pixels per inch, Letter width, height
    const wchar_t* noPicture;
    const wchar_t* nothingRemembered;
    const wchar_t* forgottenOnOk;
    const wchar_t* fitSize;          // Letter width, height, A0 width, height
    const wchar_t* noFit;
};

const Labels kEnglish = {
    L"%s pixels per inch: a Letter page is %d \u00D7 %d pixels",
    L"No page has a picture at this setting (300 is the default).",
    L"No password is remembered.",
    L"The remembered passwords are forgotten when you press OK.",
    L"A Letter page is %d \u00D7 %d pixels, an A0 page %d \u00D7 %d (dpi is not used)",
    L"Pages fit a height of 1 to 32767 pixels.",
};
const Labels kJapanese = {
    L"%s ピクセル/インチ: レター判のページは %d \u00D7 %d ピクセル",
    L"この設定ではページの画像ができません (既定値は 300)。",
    L"記憶したパスワードはありません。",
    L"OK を押すと、記憶したパスワードを消去します。",
    L"レター判のページは %d \u00D7 %d ピクセル、A0 判は %d \u00D7 %d (dpi は使いません)",
    L"高さは 1 から 32767 ピクセルまでです。",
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
    GetDlgItemTextW(dialog, IDC_SETTINGS_DPI, text, kDpiDigits + 2);
    return DescribeDpi(text, dpi, line, kLineCapacity);
}

bool FitChecked(HWND dialog) { return IsDlgButtonChecked(dialog, IDC_SETTINGS_FIT) == BST_CHECKED; }

// The height typed beside "Fit pages to", when it is one of 1 ... 32767; the
// line under it says what a Letter and an A0 page then get.
bool ReadFitField(HWND dialog, int32_t* height, wchar_t* line) {
    wchar_t text[kFitDigits + 2] = {};
    GetDlgItemTextW(dialog, IDC_SETTINGS_FIT_HEIGHT, text, kFitDigits + 2);
    unsigned value = 0;
    const bool usable = ParseDpi(text, &value) && value >= 1 && value <= static_cast<unsigned>(kLargestFitPixels);
    if (!usable) {
        lstrcpynW(line, CurrentLabels().noFit, kLineCapacity);
        return false;
    }
    PageScale scale;
    scale.height = static_cast<int32_t>(value);
    const PageGeometry letter = MeasurePage(kLetterWidth, kLetterHeight, scale);
    const PageGeometry a0 = MeasurePage(kA0Width, kA0Height, scale);
    wnsprintfW(line, kLineCapacity, CurrentLabels().fitSize, letter.width, letter.height, a0.width, a0.height);
    *height = scale.height;
    return true;
}

// The size lines follow the fields; OK is open only for a dpi that gives
// pictures and, when pages are fitted, a height they can fit.
void UpdateSizeLine(HWND dialog) {
    unsigned dpi = 0;
    wchar_t line[kLineCapacity];
    bool usable = ReadDpiField(dialog, &dpi, line);
    SetDlgItemTextW(dialog, IDC_SETTINGS_SIZE, line);
    const bool fit = FitChecked(dialog);
    EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_FIT_HEIGHT), fit);
    int32_t height = 0;
    const bool fits = ReadFitField(dialog, &height, line);
    SetDlgItemTextW(dialog, IDC_SETTINGS_FIT_SIZE, fit ? line : L"");
    if (fit) usable = usable && fits;
    EnableWindow(GetDlgItem(dialog, IDOK), usable);
}

void Init(HWND dialog, SettingsState* state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    SendDlgItemMessageW(dialog, IDC_SETTINGS_DPI, EM_LIMITTEXT, kDpiDigits, 0);
    SetDlgItemInt(dialog, IDC_SETTINGS_DPI, ReadDpi(), FALSE);
    CheckDlgButton(dialog, IDC_SETTINGS_FAST, ReadFastMode() ? BST_CHECKED : BST_UNCHECKED);
    const PageScale scale = ReadPageScale();
    SendDlgItemMessageW(dialog, IDC_SETTINGS_FIT_HEIGHT, EM_LIMITTEXT, kFitDigits, 0);
    SetDlgItemInt(dialog, IDC_SETTINGS_FIT_HEIGHT, scale.height > 0 ? scale.height : kDefaultFitHeight, FALSE);
    CheckDlgButton(dialog, IDC_SETTINGS_FIT, scale.height > 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SETTINGS_ANNOTS, ReadAnnotations() ? BST_CHECKED : BST_UNCHECKED);
    if (!AnyRememberedPassword()) {
        EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_FORGET), FALSE);
        SetDlgItemTextW(dialog, IDC_SETTINGS_FORGET_STATE, CurrentLabels().nothingRemembered);
    }
    UpdateSizeLine(dialog);
    CentreDialog(dialog);
}

void MarkForgotten(HWND dialog, SettingsState* state) {
    state->forget = true;
    SetDlgItemTextW(dialog, IDC_SETTINGS_FORGET_STATE, CurrentLabels().forgottenOnOk);
    // The focus leaves the button before it is closed.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDOK)), TRUE);
    EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_FORGET), FALSE);
}

// The settings file as a hand edit leaves it: dpi, fast and annots (when
// checked, or when the file has the line) under [UserSetting], height when
// pages are fitted (else no height line), and the password keys gone when
// they were to be forgotten.
DialogEnd Write(HWND dialog, const SettingsState& state, unsigned dpi) {
    wchar_t path[MAX_PATH];
    if (!SettingsFilePath(path)) return DialogEnd::kNotWritten;
    wchar_t dpiText[kNumberCapacity];
    wnsprintfW(dpiText, kNumberCapacity, L"%u", dpi);
    const bool fast = IsDlgButtonChecked(dialog, IDC_SETTINGS_FAST) == BST_CHECKED;
    bool written = WritePrivateProfileStringW(kUserSection, kDpiKey, dpiText, path) != FALSE;
    written = WritePrivateProfileStringW(kUserSection, kFastKey, fast ? L"1" : L"0", path) != FALSE && written;
    const bool annots = IsDlgButtonChecked(dialog, IDC_SETTINGS_ANNOTS) == BST_CHECKED;
    // A file without an annots line keeps none while the box stays clear.
    wchar_t present[4] = {};
    GetPrivateProfileStringW(kUserSection, kAnnotationsKey, L"", present, ARRAYSIZE(present), path);
    if (annots || present[0])
        written = WritePrivateProfileStringW(kUserSection, kAnnotationsKey, annots ? L"1" : L"0", path) != FALSE &&
                  written;
    wchar_t heightText[kNumberCapacity] = {};
    int32_t height = 0;
    wchar_t line[kLineCapacity];
    const bool fit = FitChecked(dialog) && ReadFitField(dialog, &height, line);
    if (fit) wnsprintfW(heightText, kNumberCapacity, L"%d", height);
    // Unchecked: the height line goes (removing a line that is not there succeeds).
    written = WritePrivateProfileStringW(kUserSection, kHeightKey, fit ? heightText : nullptr, path) != FALSE && written;
    if (state.forget) {
        ForgetRememberedPasswords();
        written = written && !AnyRememberedPassword();
    }
    return written ? DialogEnd::kClosed : DialogEnd::kNotWritten;
}

void Confirm(HWND dialog, SettingsState* state) {
    unsigned dpi = 0;
    wchar_t line[kLineCapacity];
    int32_t height = 0;
    wchar_t fitLine[kLineCapacity];
    if (!ReadDpiField(dialog, &dpi, line) || (FitChecked(dialog) && !ReadFitField(dialog, &height, fitLine))) {
        // Enter with OK closed: the field still needs a usable dpi.
        MessageBeep(MB_OK);
        SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_SETTINGS_DPI)), TRUE);
        return;
    }
    state->result = Write(dialog, *state, dpi);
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
        case IDC_SETTINGS_DPI:
        case IDC_SETTINGS_FIT_HEIGHT:
            if (HIWORD(wParam) == EN_CHANGE) UpdateSizeLine(dialog);
            return TRUE;
        case IDC_SETTINGS_FIT:
            if (HIWORD(wParam) == BN_CLICKED) UpdateSizeLine(dialog);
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
