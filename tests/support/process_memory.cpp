#include "support/process_memory.h"

#include <windows.h>

#include <algorithm>
#include <vector>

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

namespace {

// Wine answers GetProcessHandleCount with 0, so the count comes from the
// system's handle table (as Windows gives it too).
struct HandleEntry {
    ULONG ProcessId;
    UCHAR ObjectTypeNumber;
    UCHAR Flags;
    USHORT Handle;
    PVOID Object;
    ACCESS_MASK GrantedAccess;
};
struct HandleTable {
    ULONG Count;
    HandleEntry Handles[1];
};
typedef LONG(NTAPI* QuerySystemInformationFn)(ULONG, PVOID, ULONG, PULONG);

}  // namespace

size_t HandleCount() {
    auto query = reinterpret_cast<QuerySystemInformationFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    constexpr ULONG kSystemHandleInformation = 16;
    std::vector<unsigned char> buffer(1 << 20);
    for (int tries = 0; query && tries < 8; ++tries) {
        ULONG needed = 0;
        LONG status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            auto table = reinterpret_cast<const HandleTable*>(buffer.data());
            size_t mine = 0;
            for (ULONG i = 0; i < table->Count; ++i)
                if (table->Handles[i].ProcessId == GetCurrentProcessId()) ++mine;
            if (mine > 0) return mine;
            break;
        }
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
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
