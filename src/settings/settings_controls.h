// The settings dialog's resource and control numbers, for the dialog, its
// resource script and the table of settings.
#pragma once

#define IDD_SETTINGS 102
#define IDC_SETTINGS_DPI 1101
#define IDC_SETTINGS_SIZE 1102
#define IDC_SETTINGS_FAST 1103
#define IDC_SETTINGS_FAST_COST 1104
#define IDC_SETTINGS_FORGET 1105
#define IDC_SETTINGS_FORGET_STATE 1106
#define IDC_SETTINGS_FIT 1107
#define IDC_SETTINGS_FIT_HEIGHT 1108
#define IDC_SETTINGS_FIT_SIZE 1109
#define IDC_SETTINGS_ANNOTS 1110
#define IDC_SETTINGS_ANNOTS_COST 1111
#define IDC_SETTINGS_FIT_WIDTH 1112
#define IDC_SETTINGS_AHEAD 1113
#define IDC_SETTINGS_AHEAD_COST 1114
