// Support query: the first 8 bytes of the file, from the host's handle or its
// buffer, go with the path to the format probe.
#include <cstdint>

#include "pdf/probe.h"
#include "plugin/exports.h"
#include "interface/narrow_text.h"

namespace {

int Support(const wchar_t* path, void* dw) {
    const unsigned char* header;
    unsigned char read[8];
    // dw is a file handle when its bits 16 to 31 are zero, else the host's buffer.
    if ((reinterpret_cast<uintptr_t>(dw) & 0xFFFF0000u) == 0) {
        // Read where the host's file pointer stands; it is left 8 bytes on.
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(dw), read, sizeof read, &got, nullptr) || got < sizeof read) return 0;
        header = read;
    } else {
        header = static_cast<const unsigned char*>(dw);
    }
    return ProbeDocument(path, header) ? 1 : 0;
}

}  // namespace

// Nothing is allocated; the handle and the buffer stay the host's.
extern "C" int WINAPI IsSupportedW(LPCWSTR filename, void* dw) {
    return Support(filename, dw);
}

// As IsSupportedW. A path whose wide form needs more than 260 characters names
// no file the module can work on: 0.
extern "C" int WINAPI IsSupported(LPCSTR filename, void* dw) {
    wchar_t path[kWideArgumentCapacity];
    if (!WidenArgument(filename, path)) return 0;
    return Support(path, dw);
}
