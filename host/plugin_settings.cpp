#include "plugin_settings.h"

#include <windows.h>

std::wstring SettingsPathOf(const std::wstring& pluginPath) {
    size_t slash = pluginPath.find_last_of(L"\\/");
    size_t dot = pluginPath.find_last_of(L'.');
    std::wstring stem = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                            ? pluginPath.substr(0, dot)
                            : pluginPath;
    return stem + L".ini";
}

std::wstring DpiSettingText(const std::wstring& pluginPath) {
    const std::wstring ini = SettingsPathOf(pluginPath);
    wchar_t value[64] = {};
    GetPrivateProfileStringW(L"UserSetting", L"dpi", L"", value, 64, ini.c_str());
    if (value[0] == L'\0') return L"dpi not set in " + ini;
    return L"dpi=" + std::wstring(value) + L" in " + ini;
}

std::wstring NoPixelsMessage(const std::wstring& pluginPath, const std::wstring& pages) {
    return pages + L" no pixels at the current dpi setting (" + DpiSettingText(pluginPath) +
           L"): dpi must be a number from 1 up, and not so large that the image passes 2 GB; "
           L"dpi=300 gives 72 pixels per inch";
}
