#include "support/module_clock.h"

namespace testenv {

namespace {

volatile LONGLONG g_ahead = 0;  // in 100 ns units

void WINAPI AheadSystemTime(FILETIME* time) {
    GetSystemTimeAsFileTime(time);
    ULARGE_INTEGER t = {{time->dwLowDateTime, time->dwHighDateTime}};
    t.QuadPart += static_cast<ULONGLONG>(g_ahead);
    time->dwLowDateTime = t.LowPart;
    time->dwHighDateTime = t.HighPart;
}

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
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, was, &was);
}

}  // namespace

ModuleClock::ModuleClock(HMODULE module) {
    void* real = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimeAsFileTime"));
    if (!module || !real) return;
    slot_ = FindImport(module, real);
    if (!slot_) return;
    original_ = *slot_;
    g_ahead = 0;
    Write(slot_, reinterpret_cast<void*>(&AheadSystemTime));
}

ModuleClock::~ModuleClock() {
    if (slot_) Write(slot_, original_);
    g_ahead = 0;
}

void ModuleClock::SetAhead(double seconds) {
    ahead_ = seconds;
    g_ahead = static_cast<LONGLONG>(seconds * 10000000.0);
}

}  // namespace testenv
