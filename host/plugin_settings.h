// The plug-in's settings file as the host reports it: the dpi setting that
// decides the pixel size of every page.
#pragma once
#include <string>

// The settings file beside the plug-in: its path with the extension .ini.
std::wstring SettingsPathOf(const std::wstring& pluginPath);

// "dpi=0 in C:\...\morvane.ini", as written there, or "dpi not set in ..."
std::wstring DpiSettingText(const std::wstring& pluginPath);

// Why pages of no pixels came out so, naming the setting; pages is what has
// none ("the page has", "3 of 4 pages have"). With a dpi setting under which
// pages of usual size have pixels, the page itself is the likely cause.
std::wstring NoPixelsMessage(const std::wstring& pluginPath, const std::wstring& pages = L"the page has");
