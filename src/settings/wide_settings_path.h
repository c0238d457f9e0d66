// The settings path as wide text, for code that reads and writes the settings
// file with the wide profile routines: the module's own path, as
// GetModuleFileNameW gives it, with the extension .ini.
#pragma once

// Writes the path into path (MAX_PATH wide chars); false if it cannot be formed.
bool WideSettingsFilePath(wchar_t* path);
