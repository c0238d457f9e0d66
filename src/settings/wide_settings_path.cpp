/*
 * Builds the settings path from the module's own file name by swapping its extension, and fills
 * the caller's buffer only on success.
 */
#include "settings/wide_settings_path.h"

#include <windows.h>
#include <shlwapi.h>

#include "plugin/module.h"

bool WideSettingsFilePath(wchar_t* path) {
    wchar_t module[MAX_PATH];
    DWORD length = GetModuleFileNameW(g_moduleHandle, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;  // none, or cut short
    if (!PathRenameExtensionW(module, L".ini")) return false;
    lstrcpynW(path, module, MAX_PATH);
    return true;
}
