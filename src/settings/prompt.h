// The password prompt: dialog resource 101 of the module.
#pragma once
#include <windows.h>

#define IDD_PASSWORD 101
#define IDC_PASSWORD_EDIT 1001
#define IDC_PASSWORD_NAME 1002  // the line that names the document, made when it is shown

#ifndef RC_INVOKED
#include "settings/settings.h"

namespace morvane {

// 1 after the prompt was confirmed, 0 after it was cancelled or closed.
extern int PromptOutcome;

// Dialog procedure. The creation parameter may point to a Password (settings.h)
// that receives the confirmed text, so the caller can try exactly what was typed.
INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// How many prompts have been confirmed so far. A request notes it before it
// tries the passwords it has, so that it can try one confirmed meanwhile.
unsigned ConfirmedPrompts();

// Shows the prompt, modal, owned by the calling thread's active window and
// centred on it, in the language of the user's interface, and waits for the
// user, for a request that noted ConfirmedPrompts() in *seen. documentName (a
// path or file name; null or empty: none) is named on a line above the edit
// box by its file name, shortened in the middle when it is too long for the
// line. kConfirmed only when the prompt was confirmed; typed then holds the
// confirmed text (it is also remembered in the settings file), and *seen
// counts it. A prompt that cannot be shown counts as cancelled. One prompt is
// shown at a time: a second thread that needs one waits for the first to be
// answered. When another prompt was confirmed since *seen (while this request
// tried its passwords or waited for that prompt), none is shown; typed
// receives what the last one confirmed, *seen is brought up to date, and the
// answer is kConfirmedMeanwhile.
PromptAnswer AskForPasswordSince(Password& typed, const wchar_t* documentName, unsigned* seen);

// The two above as the callback a request hands to the opening of a document.
const PasswordPrompt& UserPrompt();
}  // namespace morvane
#endif
