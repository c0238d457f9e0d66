#include "settings/module_dialog.h"

#include "interface/module.h"

namespace morvane {

bool JapaneseInterface() { return PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE; }

INT_PTR ShowModuleDialog(int id, HWND owner, DLGPROC procedure, LPARAM parameter) {
    const WORD language = JapaneseInterface() ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)
                                              : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    // Chosen by hand: the loader's own choice for other interface languages
    // is not fixed, and may fall on the Japanese template.
    HRSRC found = FindResourceExW(g_moduleHandle, MAKEINTRESOURCEW(5) /* RT_DIALOG */, MAKEINTRESOURCEW(id), language);
    // With no template in exactly that language, the loader's own choice still opens the dialog.
    if (!found) return DialogBoxParamW(g_moduleHandle, MAKEINTRESOURCEW(id), owner, procedure, parameter);
    HGLOBAL loaded = LoadResource(g_moduleHandle, found);
    const auto* dialog = loaded ? static_cast<const DLGTEMPLATE*>(LockResource(loaded)) : nullptr;
    if (!dialog) return -1;
    return DialogBoxIndirectParamW(g_moduleHandle, dialog, owner, procedure, parameter);
}

void CentreDialog(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    // A minimised or hidden owner gives no useful place on screen, so the work area is centred on
    // instead.
    if (owner && (!IsWindowVisible(owner) || IsIconic(owner))) owner = nullptr;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
    const RECT& work = monitor.rcWork;
    RECT area = work;
    if (owner && !GetWindowRect(owner, &area)) area = work;
    RECT own;
    if (!GetWindowRect(dialog, &own)) return;
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    // For an owner from 100 to 900 and a dialog 300 wide, x = 100 + (800 - 300) / 2 = 350.
    LONG x = area.left + (area.right - area.left - width) / 2;
    LONG y = area.top + (area.bottom - area.top - height) / 2;
    // Within the work area, its top left corner first.
    if (x + width > work.right) x = work.right - width;
    if (y + height > work.bottom) y = work.bottom - height;
    // Tested after the right edge: in a work area from 0 to 800, a dialog 1000 wide was just moved
    // to -200 and comes back to 0 here.
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace morvane
