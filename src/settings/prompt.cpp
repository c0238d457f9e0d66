#include "settings/prompt.h"

#include "plugin/module.h"
#include "settings/settings.h"
#include "win/handles.h"

int PromptOutcome = 0;

namespace {

// PromptOutcome is module-wide: it tells of the one prompt on screen.
win::CriticalSection g_promptLock;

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

bool AskForPassword(Password& typed) {
    auto guard = g_promptLock.lock();
    PromptOutcome = 0;
    INT_PTR result = DialogBoxParamW(g_moduleHandle, MAKEINTRESOURCEW(IDD_PASSWORD), GetActiveWindow(),
                                     PasswordDialogProc, reinterpret_cast<LPARAM>(&typed));
    // 1 is the confirmed end; 0 a cancelled one, or no owner; -1 no dialog at all.
    return result == 1 && PromptOutcome == 1;
}
