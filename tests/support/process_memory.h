// What the process holds, for tests that look for leaks: committed private
// memory, open handles, and the busy blocks of every heap of the process
// (local memory and the C runtime's heap among them).
#pragma once
#include <cstddef>

namespace testenv {

// Committed private memory, by walking the address space (Wine reports no PrivateUsage).
size_t CommittedPrivateBytes();

// Handles this process holds.
size_t HandleCount();

// Blocks in use, summed over every heap of the process. Meaningful only while
// no other thread of the process allocates.
size_t BusyHeapBlocks();

}  // namespace testenv
