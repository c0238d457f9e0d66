// The settings of [UserSetting], one row each: the file's reader
// (ReadUserSettings), the settings dialog, a listing's origin (fast mode's
// memo) and the guide's list all follow these rows. A new setting is its row
// here and the code that uses its value (UserSettings::operator[]).
#pragma once
#include <climits>

#include "image/page_scale.h"
#include "settings/settings_controls.h"

namespace morvane {

enum class Setting { kDpi, kFast, kWidth, kHeight, kAnnots, kAhead };
constexpr int kSettingCount = 6;

enum class SettingKind {
    // A whole number as the profile functions read it (GetPrivateProfileIntW:
    // sign, decimal or prefixed bases); an empty value, or one outside
    // least ... most, is the default.
    kNumber,
    // On (1) only for the value 1; absent, 0 or anything else is off (0).
    kSwitch,
};

struct SettingRow {
    Setting setting;
    const wchar_t* key;
    SettingKind kind;
    unsigned least, most;  // the values a number may take
    unsigned defaultValue;
    // A listing built at another value of it is other bytes: the value is
    // part of the listing's origin (fast mode's memo is reused only at the
    // same values).
    bool changesListing;
    // The control of the settings dialog that edits it.
    int dialogControl;
    // A switch that the dialog writes as 0 when it is off even where the file
    // has no line for it (a hand edit that sets it only on keeps no line).
    bool dialogWritesOff;
};

constexpr SettingRow kSettings[kSettingCount] = {
    // dpi: the scale of every page; any value the file holds is taken (one
    // that gives no picture makes pages of no picture).
    {Setting::kDpi, L"dpi", SettingKind::kNumber, 0, UINT_MAX, 300, true, IDC_SETTINGS_DPI, false},
    // fast: documents kept open between requests.
    {Setting::kFast, L"fast", SettingKind::kSwitch, 0, 1, 0, false, IDC_SETTINGS_FAST, true},
    // width, height: pages fitted to this many pixels in place of dpi; 0 is not set.
    {Setting::kWidth, L"width", SettingKind::kNumber, 1, kLargestFitPixels, 0, true, IDC_SETTINGS_FIT_WIDTH, false},
    {Setting::kHeight, L"height", SettingKind::kNumber, 1, kLargestFitPixels, 0, true, IDC_SETTINGS_FIT_HEIGHT, false},
    // annots: annotations and form fields drawn.
    {Setting::kAnnots, L"annots", SettingKind::kSwitch, 0, 1, 0, false, IDC_SETTINGS_ANNOTS, false},
    // ahead: with fast mode, the page a viewer will likely ask for next drawn
    // while the host is quiet, and handed over when it asks.
    {Setting::kAhead, L"ahead", SettingKind::kSwitch, 0, 1, 0, false, IDC_SETTINGS_AHEAD, false},
};

constexpr const SettingRow& RowOf(Setting setting) { return kSettings[static_cast<int>(setting)]; }

// Each row in its place: kSettings[i].setting is the i-th Setting.
constexpr bool RowsInOrder() {
    for (int i = 0; i < kSettingCount; ++i)
        if (static_cast<int>(kSettings[i].setting) != i) return false;
    return true;
}
static_assert(RowsInOrder(), "one row per Setting, in its order");

// The values of [UserSetting] from one read of the file, each as its row
// reads it (the default where the file has none).
class UserSettings {
public:
    UserSettings() {
        for (int i = 0; i < kSettingCount; ++i) values_[i] = kSettings[i].defaultValue;
    }
    unsigned operator[](Setting setting) const { return values_[static_cast<int>(setting)]; }
    void Set(Setting setting, unsigned value) { values_[static_cast<int>(setting)] = value; }

    unsigned dpi() const { return (*this)[Setting::kDpi]; }
    bool fast() const { return (*this)[Setting::kFast] != 0; }
    bool annots() const { return (*this)[Setting::kAnnots] != 0; }
    // Draw ahead: only with fast mode, whose kept documents hold the image.
    bool ahead() const { return fast() && (*this)[Setting::kAhead] != 0; }
    // dpi, width and height: how a page's image is sized.
    PageScale scale() const {
        PageScale s;
        s.dpi = dpi();
        s.width = static_cast<int32_t>((*this)[Setting::kWidth]);
        s.height = static_cast<int32_t>((*this)[Setting::kHeight]);
        return s;
    }

private:
    unsigned values_[kSettingCount];
};

// Whether a listing built at a gives the same bytes as one built at b: the
// same value of every setting that changes the listing.
inline bool SameListingSettings(const UserSettings& a, const UserSettings& b) {
    for (const SettingRow& row : kSettings)
        if (row.changesListing && a[row.setting] != b[row.setting]) return false;
    return true;
}

}  // namespace morvane
