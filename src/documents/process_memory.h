// What the process has of memory, as the kept documents' share of it is
// judged: the bytes it has committed, its address space and the machine's
// memory, and whether memory is running short.
#pragma once
#include <windows.h>

namespace morvane {

// The process's committed private bytes (its commit charge). Zero when unknown.
ULONGLONG CommittedBytes();

// The most that the engine may hold for the kept documents together: a
// quarter of the process's address space (2 GB in a 32-bit process, 4 GB in
// one that is large-address-aware) or a quarter of the physical memory,
// whichever is less. The rest is the host's, and the room for the work of
// the request at hand.
ULONGLONG KeptMemoryLimit();

// Memory runs short: no free stretch of a sixteenth of the address space (128
// MB in a 32-bit process, at most 256 MB) is left, or the system can commit
// less than a sixteenth of the physical memory more.
bool MemoryRunsShort();

}  // namespace morvane
