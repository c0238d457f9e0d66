#include "documents/process_memory.h"

#include <psapi.h>

namespace morvane {

namespace {

bool MemoryStatus(MEMORYSTATUSEX* status) {
    *status = MEMORYSTATUSEX();
    status->dwLength = sizeof *status;
    return GlobalMemoryStatusEx(status) != 0;
}

ULONGLONG Least(ULONGLONG a, ULONGLONG b) { return a < b ? a : b; }

// No page's work needs more in one piece, whatever the address space.
constexpr ULONGLONG kLongestStretch = 256ull << 20;

}  // namespace

ULONGLONG CommittedBytes() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters))
        return 0;
    // Both are the commit charge; Wine reports only the first.
    SIZE_T bytes = counters.PagefileUsage > counters.PrivateUsage ? counters.PagefileUsage : counters.PrivateUsage;
    return bytes;
}

ULONGLONG KeptMemoryLimit() {
    MEMORYSTATUSEX status;
    if (!MemoryStatus(&status)) return 0;
    return Least(status.ullTotalVirtual, status.ullTotalPhys) / 4;
}

bool MemoryRunsShort() {
    MEMORYSTATUSEX status;
    if (!MemoryStatus(&status)) return false;
    if (status.ullAvailPageFile < status.ullTotalPhys / 16) return true;
    // A reservation takes address space only, nothing of the memory.
    const ULONGLONG stretch = Least(status.ullTotalVirtual / 16, kLongestStretch);
    void* probe = VirtualAlloc(nullptr, static_cast<SIZE_T>(stretch), MEM_RESERVE, PAGE_NOACCESS);
    if (!probe) return true;
    VirtualFree(probe, 0, MEM_RELEASE);
    return false;
}

}  // namespace morvane
