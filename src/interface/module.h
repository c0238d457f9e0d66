// The module's own instance handle, stored by DllMain and read by the settings
// path and the password prompt. Test programs that link the module's code
// directly set it to their own executable's handle.
#pragma once
#include <windows.h>

namespace morvane {

extern HINSTANCE g_moduleHandle;

}  // namespace morvane
