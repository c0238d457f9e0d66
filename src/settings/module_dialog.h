// The module's own dialogs: each dialog resource exists in Japanese and in
// English, and is shown in the language of the user's interface (Japanese on
// a Japanese interface, English on every other), centred on its owner.
#pragma once
#include <windows.h>

namespace morvane {

// How a dialog that a host opened ended, for the settings entry to give as
// its result: closed (confirmed, or cancelled), its settings not written, or
// never shown. Kept apart from any other failure, out of memory included.
enum class DialogEnd { kClosed, kNotWritten, kNotShown };

// The language of the calling thread's user interface is Japanese.
bool JapaneseInterface();

// Shows dialog resource id of the module, modal, owned by owner (may be null),
// in the interface language. Returns what DialogBoxIndirectParamW returns: the
// dialog's end result, or -1 when it cannot be shown.
INT_PTR ShowModuleDialog(int id, HWND owner, DLGPROC procedure, LPARAM parameter);

// Moves dialog so that it is centred on its owner window, or on the screen
// when it has none (or the owner is hidden or minimised), and lies within the
// work area of that screen.
void CentreDialog(HWND dialog);

}  // namespace morvane
