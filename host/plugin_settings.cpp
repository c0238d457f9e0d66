#include "plugin_settings.h"

#include <windows.h>

#include <cwchar>

#include "image/page_geometry.h"

using namespace morvane;

std::wstring SettingsPathOf(const std::wstring& pluginPath) {
    size_t slash = pluginPath.find_last_of(L"\\/");
    size_t dot = pluginPath.find_last_of(L'.');
    std::wstring stem = (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                            ? pluginPath.substr(0, dot)
                            : pluginPath;
    return stem + L".ini";
}

namespace {

constexpr wchar_t kUserSection[] = L"UserSetting";

// A value as written in the file ("" when there is no such line).
std::wstring Written(const std::wstring& ini, const wchar_t* key) {
    wchar_t value[64] = {};
    GetPrivateProfileStringW(kUserSection, key, L"", value, 64, ini.c_str());
    return value;
}

// A width or height as the plug-in reads it: 0 (not set) outside 1 ... 32767.
int32_t FitPixels(const std::wstring& ini, const wchar_t* key) {
    const UINT value = GetPrivateProfileIntW(kUserSection, key, 0, ini.c_str());
    return value >= 1 && value <= static_cast<UINT>(kLargestFitPixels) ? static_cast<int32_t>(value) : 0;
}

// The scale the plug-in reads from its settings file.
PageScale ScaleOf(const std::wstring& ini) {
    PageScale scale;
    scale.dpi = GetPrivateProfileIntW(kUserSection, L"dpi", 300, ini.c_str());
    scale.width = FitPixels(ini, L"width");
    scale.height = FitPixels(ini, L"height");
    return scale;
}

// "height=1080", "width=500 and height=1080": the sides in force, as written.
std::wstring FitSetting(const std::wstring& ini, const PageScale& scale) {
    std::wstring text;
    if (scale.width > 0) text = L"width=" + Written(ini, L"width");
    if (scale.width > 0 && scale.height > 0) text += L" and ";
    if (scale.height > 0) text += L"height=" + Written(ini, L"height");
    return text;
}

std::wstring DpiSetting(const std::wstring& ini) {
    const std::wstring value = Written(ini, L"dpi");
    return value.empty() ? L"dpi not set" : L"dpi=" + value;
}

// Whether a dpi gives a page of every usual size pixels within the 2 GB
// limit: from 72 a page of 5 points has one, up to 2400 an A0 page stays
// below 2 GB.
bool DpiFitsUsualPages(unsigned dpi) { return dpi >= 72 && dpi <= 2400; }

// Pages of usual size and shape. A fitted page has pixels whatever its size;
// its shape decides whether its image stays below 2 GB.
struct UsualPage {
    const wchar_t* name;
    double width, height;  // points
};
const UsualPage kUsualPages[] = {
    {L"a Letter page", 612, 792},
    {L"an A4 page", 595.276, 841.89},
    {L"a Letter page on its side", 792, 612},
    {L"an A4 page on its side", 841.89, 595.276},
};

// The first usual page that the fitted scale gives no picture, or null.
const UsualPage* UsualPageWithout(const PageScale& scale) {
    for (const UsualPage& page : kUsualPages)
        if (!MeasurePage(page.width, page.height, scale).renderable) return &page;
    return nullptr;
}

// The words for the pages that have no pixels: one page, or count of total.
struct Pages {
    std::wstring have;  // "the page has", "3 of 4 pages have"
    const wchar_t *these, *it, *itHas, *itIsAStrip, *its;
};

Pages PagesOf(size_t count, size_t total) {
    const bool one = total == 0 || count == 1;
    Pages p;
    if (total == 0) {
        p.have = L"the page has";
    } else {
        wchar_t text[96];
        swprintf(text, sizeof text / sizeof text[0], L"%llu of %llu pages %ls", static_cast<unsigned long long>(count),
                 static_cast<unsigned long long>(total), one ? L"has" : L"have");
        p.have = text;
    }
    p.these = one ? L"this page" : L"these pages";
    p.it = one ? L"it" : L"them";
    p.itHas = one ? L"it has" : L"they have";
    p.itIsAStrip = one ? L"it is a strip" : L"they are strips";
    p.its = one ? L"its image" : L"their images";
    return p;
}

}  // namespace

std::wstring ScaleSettingText(const std::wstring& pluginPath) {
    const std::wstring ini = SettingsPathOf(pluginPath);
    const PageScale scale = ScaleOf(ini);
    return (scale.fitted() ? FitSetting(ini, scale) : DpiSetting(ini)) + L" in " + ini;
}

std::wstring NoPixelsMessage(const std::wstring& pluginPath, size_t count, size_t total) {
    const std::wstring ini = SettingsPathOf(pluginPath);
    const PageScale scale = ScaleOf(ini);
    const std::wstring setting = ScaleSettingText(pluginPath);
    const Pages p = PagesOf(count, total);
    if (scale.fitted()) {
        if (const UsualPage* usual = UsualPageWithout(scale)) {
            const wchar_t* gives = scale.width > 0 && scale.height > 0 ? L" give " : L" gives ";  // two settings give
            return p.have + L" no pixels at the current size setting (" + setting + L"): " + FitSetting(ini, scale) +
                   gives + p.these + L" no picture, as at that setting the image of " + usual->name +
                   L" would pass 2 GB, the largest there can be; a smaller width or height gives pictures "
                   L"(height=1080 fits pages to a screen 1080 pixels high)";
        }
        return p.have + L" no pixels, and not for the size setting (" + setting +
               L"), at which a page of any usual size and shape has them: either the PDF engine cannot read " + p.it +
               L" (the document is damaged there), " + p.itHas + L" no size, or " + p.itIsAStrip +
               L" so long and thin that at that setting " + p.its + L" would pass 2 GB";
    }
    if (DpiFitsUsualPages(scale.dpi)) {
        return p.have + L" no pixels, and not for the dpi setting (" + setting +
               L"), at which a page of any usual size has them: either the PDF engine cannot read " + p.it +
               L" (the document is damaged there), or " + p.itHas + L" no size";
    }
    return p.have + L" no pixels at the current dpi setting (" + setting +
           L"): dpi must be a number from 1 up, and not so large that the image passes 2 GB; "
           L"dpi=300 gives 72 pixels per inch";
}
