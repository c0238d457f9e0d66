// The password prompt: dialog resource 101 of the module.
#pragma once
#include <windows.h>

#define IDD_PASSWORD 101
#define IDC_PASSWORD_EDIT 1001

#ifndef RC_INVOKED
// 1 after the prompt was confirmed, 0 after it was cancelled or closed.
extern int PromptOutcome;

// Dialog procedure. The creation parameter may point to a Password (settings.h)
// that receives the confirmed text, so the caller can try exactly what was typed.
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#endif
