// The settings dialog a host opens from its plug-in settings: the dpi setting
// (with the pixels per inch and the size of a Letter page it gives), pages
// fitted to a width and/or height in pixels instead (with the size of a
// Letter and an A0 page then), annotations and form fields, fast mode, and
// forgetting the remembered passwords. OK writes the settings file as a hand
// edit would; Cancel writes nothing.
#pragma once
#include <windows.h>

#ifndef RC_INVOKED
#include "settings/module_dialog.h"
#endif

#include "settings/settings_controls.h"

#ifndef RC_INVOKED
namespace morvane {

// Shows the dialog, modal, over parent (null, or not a window: over no
// window). kClosed when it was confirmed and everything written, or
// cancelled; kNotWritten when the settings file could not be written;
// kNotShown when it could not be shown.
DialogEnd ShowSettingsDialog(HWND parent);
}  // namespace morvane
#endif
