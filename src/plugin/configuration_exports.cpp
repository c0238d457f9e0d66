// The interface's optional settings entry: the about box and the settings
// dialog, on the host's request only. Until a host calls it, nothing of it runs.
#include "interface/result_codes.h"
#include "plugin/exports.h"
#include "settings/about_box.h"
#include "settings/settings_dialog.h"

namespace morvane {

namespace {

enum ConfigurationFunction : int {
    kAboutBox = 0,
    kSettingsDialog = 1,
};

// A dialog never shown is given as 4, the interface's nearest code.
int ResultOf(DialogEnd end) {
    switch (end) {
    case DialogEnd::kClosed:
        return kResultSuccess;
    case DialogEnd::kNotWritten:
        return kResultWriteError;
    case DialogEnd::kNotShown:
        break;
    }
    return kResultOutOfMemory;
}

}  // namespace

}  // namespace morvane

using namespace morvane;

extern "C" int WINAPI ConfigurationDlg(HWND parent, int fnc) {
    switch (fnc) {
    case kAboutBox:
        return ResultOf(ShowAboutBox(parent));
    case kSettingsDialog:
        return ResultOf(ShowSettingsDialog(parent));
    default:
        return kResultNotServed;
    }
}
