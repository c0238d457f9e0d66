// Module entry: starts the engine once, keeps the module handle, and empties
// the listing cache when the module leaves the process.
#include <windows.h>

#include "cache/listing_cache.h"
#include "pdf/kept_documents.h"
#include "pdf/pdfium.h"
#include "plugin/module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (!g_moduleHandle) FPDF_InitLibrary();  // first call in the process; never shut down
    g_moduleHandle = instance;
    if (reason == DLL_PROCESS_DETACH) {
        TheListingCache().Clear();
        // Unloaded by the host (not at process exit): documents kept open in
        // fast mode are closed and their copies go with them.
        if (!reserved) CloseKeptDocuments();
    }
    return TRUE;
}
