// Module entry: keeps the module handle and, when the host unloads the module,
// empties the listing cache, closes the documents kept open in fast mode,
// frees the copy block and removes the working folder when it is empty.
// It starts nothing (the engine starts with the first document opened) and,
// when the process is ending, touches nothing but the empty working folder:
// a thread the exit has already ended may hold the cache's lock, and the
// system deletes kept copies itself.
#include <windows.h>

#include "cache/listing_cache.h"
#include "documents/kept_documents.h"
#include "files/working_copy.h"
#include "interface/module.h"

using namespace morvane;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    g_moduleHandle = instance;
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        TheListingCache().Clear();
        CloseKeptDocuments();
        EndWorkingFiles();
    } else if (reason == DLL_PROCESS_DETACH) {
        RemoveWorkingFolderAtExit();
    }
    return TRUE;
}
