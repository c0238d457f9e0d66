// The plug-in's settings file as the host reports it: the dpi setting that
// decides the pixel size of every page.
#pragma once
#include <string>

// The settings file beside the plug-in: its path with the extension .ini.
std::wstring SettingsPathOf(const std::wstring& pluginPath);

// "dpi=0 in C:\...\morvane.ini", as written there, or "dpi not set in ..."
std::wstring DpiSettingText(const std::wstring& pluginPath);

// Why a page of no pixels came out so, naming the setting.
std::wstring NoPixelsMessage(const std::wstring& pluginPath);
