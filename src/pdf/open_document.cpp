#include "pdf/open_document.h"

#include <windows.h>

#include "pdf/engine.h"
#include "plugin/module.h"
#include "settings/prompt.h"
#include "settings/settings.h"

namespace {

// The engine decodes its file path as UTF-8; the working copy's path is in the
// thread's ANSI code page.
constexpr int kEnginePathCapacity = MAX_PATH * 3 + 1;

bool EnginePath(const char* copyPath, char* enginePath) {
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, copyPath, -1, wide, MAX_PATH) == 0) return false;
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, enginePath, kEnginePathCapacity, nullptr, nullptr) != 0;
}

}  // namespace

FPDF_DOCUMENT OpenDocument(const char* copyPath, int promptAllowed) {
    StartEngine();
    if (!copyPath) return nullptr;
    char path[kEnginePathCapacity];
    if (!EnginePath(copyPath, path)) return nullptr;

    if (FPDF_DOCUMENT document = FPDF_LoadDocument(path, nullptr)) return document;
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD) return nullptr;

    Password remembered;
    ReadRememberedPassword(remembered);
    if (FPDF_DOCUMENT document = FPDF_LoadDocument(path, remembered.text)) return document;
    if (FPDF_GetLastError() != FPDF_ERR_PASSWORD || !promptAllowed) return nullptr;

    // The prompt stores what was confirmed and also hands it back here, so the
    // last load tries the typed text even when the settings file is read-only.
    Password typed;
    DialogBoxParamW(g_moduleHandle, MAKEINTRESOURCEW(IDD_PASSWORD), GetActiveWindow(), PasswordDialogProc,
                    reinterpret_cast<LPARAM>(&typed));
    if (PromptOutcome != 1) return nullptr;
    return FPDF_LoadDocument(path, typed.text);
}
