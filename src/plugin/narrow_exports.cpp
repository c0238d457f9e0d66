// The narrow-character forms: strings widened with the calling thread's ANSI
// code page, the wide forms called, records and listings narrowed on the way back.
//
// A path or folder name whose wide form needs more than 260 characters cannot
// be converted; it is passed on as null, which names no file: the source gives
// 6 (file read error), the destination folder 9 (file write error), each after
// the same flag test and work as the wide form. A member name that long is
// longer than any member's name: -1.
#include <cstring>

#include "cache/listing_cache.h"
#include "plugin/entry_guard.h"
#include "plugin/exports.h"
#include "plugin/narrow_entry.h"
#include "plugin/narrow_text.h"
#include "win/handles.h"

namespace {

const wchar_t* WidenedOrNull(const char* s, wchar_t (&wide)[kWideArgumentCapacity]) {
    return WidenArgument(s, wide) ? wide : nullptr;
}

}  // namespace

// On 0, *lphInf holds the narrow listing in fixed local memory that belongs to
// the host, which frees it with LocalFree; the wide copy made on the way is
// freed here. On any other result the host gets no listing to free.
extern "C" int WINAPI GetArchiveInfo(LPCSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) {
    return Guarded([&]() -> int {
        wchar_t path[kWideArgumentCapacity];
        int rc = GetArchiveInfoW(WidenedOrNull(buf, path), len, flag, lphInf);
        if (rc != kResultSuccess) return rc;
        win::UniqueLocal wide(*lphInf);
        *lphInf = nullptr;
        HLOCAL narrow = NarrowListing(wide.as<ArchiveEntryW>());
        if (!narrow) return kResultOutOfMemory;
        *lphInf = narrow;
        return kResultSuccess;
    });
}

// lpInfo is the host's record, written only on 0; nothing is allocated. With
// an empty filename the member is found by the position the host left in lpInfo.
extern "C" int WINAPI GetFileInfo(LPCSTR buf, LONG_PTR len, LPCSTR filename, unsigned int flag,
                                  ArchiveEntryA* lpInfo) {
    return Guarded([&]() -> int {
        wchar_t path[kWideArgumentCapacity];
        wchar_t name[kWideArgumentCapacity];
        const wchar_t* widePath = WidenedOrNull(buf, path);
        if (!WidenArgument(filename, name)) {
            if (flag & 7) return kResultNotServed;  // as the wide form's flag test
            TheListingCache().Clear();              // as the wide form, which then finds no such member
            return kResultNotServed;
        }
        ArchiveEntryW lookup{};
        lookup.position = lpInfo->position;
        int rc = GetFileInfoW(widePath, len, name, flag, &lookup);
        if (rc != kResultSuccess) return rc;
        memset(lpInfo, 0, sizeof *lpInfo);
        NarrowEntry(lookup, lpInfo);
        return kResultSuccess;
    });
}

// Who frees what is as for GetFileW. Bit 8 of flag alone decides what dest is:
// set, the address of the host's handle variable, passed on untouched; clear,
// a narrow folder name, widened.
extern "C" int WINAPI GetFile(LPCSTR src, LONG_PTR len, LPSTR dest, unsigned int flag,
                              SusieProgressCallback prgressCallback, LONG_PTR lData) {
    return Guarded([&]() -> int {
        wchar_t source[kWideArgumentCapacity];
        wchar_t folder[kWideArgumentCapacity];
        const wchar_t* wideSource = WidenedOrNull(src, source);
        LPWSTR wideDest = (flag & 0x100) ? reinterpret_cast<LPWSTR>(dest)
                                         : const_cast<LPWSTR>(WidenedOrNull(dest, folder));
        return GetFileW(wideSource, len, wideDest, flag, prgressCallback, lData);
    });
}
