// This file is UTF-8.
#include "settings/about_box.h"

#include "morvane_version.h"
#include "settings/module_dialog.h"

namespace morvane {

namespace {

const wchar_t kEnglishText[] = L"morvane " MORVANE_VERSION_WIDE L"\n"
                               L"PDF pages as BMP images: an archive plug-in (00AM).\n"
                               L"Pages drawn by " MORVANE_ENGINE_WIDE L".\n"
                               L"morvane by Hesk";
const wchar_t kJapaneseText[] = L"morvane " MORVANE_VERSION_WIDE L"\n"
                                L"PDF のページを BMP 画像として見せるアーカイブ プラグイン (00AM)\n"
                                L"ページの描画: " MORVANE_ENGINE_WIDE L"\n"
                                L"morvane by Hesk";

INT_PTR CALLBACK AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(dialog, IDC_ABOUT_TEXT, JapaneseInterface() ? kJapaneseText : kEnglishText);
        CentreDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // OK and Cancel, which Esc and the close button also send, both end the box with IDOK,
            // so ShowAboutBox can tell a box that was closed from one that never opened, for which
            // the dialog call gives 0 or -1.
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

DialogEnd ShowAboutBox(HWND parent) {
    // An owner that is no longer a window would make the dialog call fail, so it is dropped and
    // the box opens over no window.
    if (parent && !IsWindow(parent)) parent = nullptr;
    INT_PTR ended = ShowModuleDialog(IDD_ABOUT, parent, AboutBoxProc, 0);
    return ended == IDOK ? DialogEnd::kClosed : DialogEnd::kNotShown;
}

}  // namespace morvane
