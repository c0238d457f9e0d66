#include "engine/engine.h"

#include <windows.h>

#include "engine/pdfium.h"
#include "interface/module_file.h"

namespace morvane {

namespace {

INIT_ONCE g_engineStart = INIT_ONCE_STATIC_INIT;

// The engine is started once per process and never shut down: the module's
// engine (kEngineFileName) is pinned before its start, so a host that loads and unloads this module for
// each use does not unload, reload and start the engine again every time (each
// start keeps memory the engine never gives back). On later loads of the
// module FPDF_InitLibrary finds the engine started and does nothing.
BOOL CALLBACK Start(PINIT_ONCE, PVOID, PVOID*) {
    HMODULE engine;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, kEngineFileName, &engine);
    FPDF_InitLibrary();
    return TRUE;
}

}  // namespace

void StartEngine() { InitOnceExecuteOnce(&g_engineStart, Start, nullptr, nullptr); }

}  // namespace morvane
