/*
 * Searches a loaded module's import table for the slot that holds an exported function's address,
 * writes another address there, and puts the first one back on destruction. The search goes by
 * address, not by name, so the exporting DLL must already be loaded.
 */
#include "support/module_import.h"

namespace testenv {

namespace {

// The module's import address table entry that holds target, or null.
void** FindImport(HMODULE module, void* target) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name; ++d) {
        for (auto* slot = reinterpret_cast<void**>(base + d->FirstThunk); *slot; ++slot)
            if (*slot == target) return slot;
    }
    return nullptr;
}

void Write(void** slot, void* value) {
    DWORD was = 0;
    // The import table's page may be read-only, so it is writable for this one store only.
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, was, &was);
}

}  // namespace

ImportStandIn::ImportStandIn(HMODULE module, const wchar_t* dll, const char* function, void* standIn) {
    HMODULE exporter = GetModuleHandleW(dll);
    void* real = exporter ? reinterpret_cast<void*>(GetProcAddress(exporter, function)) : nullptr;
    if (!module || !real) return;
    slot_ = FindImport(module, real);
    if (!slot_) return;
    original_ = *slot_;
    Write(slot_, standIn);
}

// The module must still be loaded here, as the slot lies in its memory.
ImportStandIn::~ImportStandIn() {
    if (slot_) Write(slot_, original_);
}

}  // namespace testenv
