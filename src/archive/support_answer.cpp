/*
 * Obtains the eight header bytes, by a read from a handle or directly from a buffer, and turns the
 * probe's verdict on them into 1 or 0.
 */
#include "archive/support_answer.h"

#include <windows.h>

#include <cstdint>

#include "documents/probe.h"

namespace morvane {

int SupportAnswer(Request& request, void* dw) {
    const unsigned char* header;
    unsigned char read[8];
    // 0x000001A4 is read as a handle, 0x00520010 taken as a buffer.
    if ((reinterpret_cast<uintptr_t>(dw) & 0xFFFF0000u) == 0) {
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(dw), read, sizeof read, &got, nullptr) || got < sizeof read) return 0;
        header = read;
    } else {
        header = static_cast<const unsigned char*>(dw);
    }
    return ProbeDocument(request.document(), header) == ProbeAnswer::kNotTaken ? 0 : 1;
}

}  // namespace morvane
