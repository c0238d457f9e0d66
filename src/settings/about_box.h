// The about box a host opens from its plug-in settings: what the module is,
// its version and the engine's.
#pragma once
#include <windows.h>

#ifndef RC_INVOKED
#include "settings/module_dialog.h"
#endif

#define IDD_ABOUT 103
#define IDC_ABOUT_TEXT 1201

#ifndef RC_INVOKED
namespace morvane {

// Shows it, modal, over parent (null, or not a window: over no window).
// kClosed once it is closed; kNotShown when it could not be shown.
DialogEnd ShowAboutBox(HWND parent);
}  // namespace morvane
#endif
