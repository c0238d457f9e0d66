// The plug-in's settings file as the host reports it: the settings that
// decide the pixel size of every page, dpi or, in its place, width and height.
#pragma once
#include <cstddef>
#include <string>

// The settings file beside the plug-in: its path with the extension .ini.
std::wstring SettingsPathOf(const std::wstring& pluginPath);

// The setting that sizes the pages, as written in the file: "dpi=0 in
// C:\...\morvane.ini", "dpi not set in ...", or, while width or height is in
// force, "height=1080 in ..." ("width=500 and height=1080 in ...").
std::wstring ScaleSettingText(const std::wstring& pluginPath);

// Why pages of no pixels came out so, naming the setting: count of total
// pages have none (total 0: the one page asked for). Under a setting that
// gives pages of every usual size and shape pixels, the page itself is the
// likely cause.
std::wstring NoPixelsMessage(const std::wstring& pluginPath, size_t count = 1, size_t total = 0);
