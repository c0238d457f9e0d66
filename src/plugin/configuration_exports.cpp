// The interface's optional settings entry: the about box and the settings
// dialog, on the host's request only. Until a host calls it, nothing of it runs.
#include "settings/about_box.h"
#include "plugin/exports.h"
#include "interface/result_codes.h"
#include "settings/settings_dialog.h"

namespace {

enum ConfigurationFunction : int {
    kAboutBox = 0,
    kSettingsDialog = 1,
};

}  // namespace

extern "C" int WINAPI ConfigurationDlg(HWND parent, int fnc) {
    switch (fnc) {
    case kAboutBox:
        return ShowAboutBox(parent);
    case kSettingsDialog:
        return ShowSettingsDialog(parent);
    default:
        return kResultNotServed;
    }
}
