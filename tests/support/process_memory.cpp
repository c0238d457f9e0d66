#include "support/process_memory.h"

#include <windows.h>

#include <cstdint>

namespace testenv {

size_t CommittedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (const char* p = nullptr; VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi;
         p = static_cast<const char*>(mbi.BaseAddress) + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE) total += mbi.RegionSize;
    }
    return total;
}

size_t HandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    // Wine answers GetProcessHandleCount with 0. Its system handle table is no
    // way round that: Wine's server walks each process's table with an
    // unsigned index against a signed last entry, so a process that holds no
    // handle at that moment (every program in the prefix does, for a while,
    // as it starts) makes the walk run off the end of its table and the
    // server crash; every program of the prefix then loses its server. So
    // the handle values of this process are asked about one by one: each
    // question concerns this process's own table alone. A new handle takes
    // the lowest free value, so the open ones sit low, with holes no wider
    // than the handles a call holds at once; the count goes on 256 values past
    // the highest one found (each question costs a round trip to the server).
    constexpr uintptr_t kStep = 4, kGapAfterLast = 256;
    size_t open = 0;
    for (uintptr_t value = kStep, last = 0; value <= last + kGapAfterLast * kStep; value += kStep) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++open;
            last = value;
        }
    }
    return open;
}

size_t BusyHeapBlocks() {
    // A fixed array: the count must not allocate from the heaps it counts.
    HANDLE heaps[256];
    DWORD n = GetProcessHeaps(256, heaps);
    if (n > 256) n = 256;
    size_t busy = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++busy;
        HeapUnlock(heaps[i]);
    }
    return busy;
}

}  // namespace testenv
