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

namespace {

// The dpi value as the plug-in reads it (a number, 300 when not set), and
// whether it gives a page of every usual size pixels within the 2 GB limit:
// from 72 a page of 5 points has one, up to 2400 an A0 page stays below 2 GB.
bool DpiFitsUsualPages(const std::wstring& pluginPath) {
    const UINT dpi = GetPrivateProfileIntW(L"UserSetting", L"dpi", 300, SettingsPathOf(pluginPath).c_str());
    return dpi >= 72 && dpi <= 2400;
}

}  // namespace

std::wstring NoPixelsMessage(const std::wstring& pluginPath, const std::wstring& pages) {
    if (DpiFitsUsualPages(pluginPath)) {
        return pages + L" no pixels, and not for the dpi setting (" + DpiSettingText(pluginPath) +
               L"), which gives a page of any usual size pixels: the PDF engine cannot read such a page "
               L"(the document is damaged there), or the page has no size";
    }
    return pages + L" no pixels at the current dpi setting (" + DpiSettingText(pluginPath) +
           L"): dpi must be a number from 1 up, and not so large that the image passes 2 GB; "
           L"dpi=300 gives 72 pixels per inch";
}
