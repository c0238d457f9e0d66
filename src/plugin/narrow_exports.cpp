// The narrow-character forms translate and do nothing else: strings widened
// with the calling thread's ANSI code page, the wide forms called, records and
// listings narrowed on the way back. Every test of the request (flags, names,
// positions) is the wide form's.
//
// What an argument is depends on the flag, and only text is converted: with an
// input kind other than a file, buf or src is the host's memory image, not a
// string, and nothing of the host's is read (the wide form answers -1 without
// looking); bit 8 of GetFile's flag makes dest a handle address, passed on.
//
// A string that cannot be converted (its wide form needs more than 260
// characters) is passed on as null, which names nothing: the source gives 6
// (file read error), the destination folder 9 (file write error), the member
// name -1 (no member), each after the same flag test and work as the wide form.
#include <cstring>

#include "plugin/exports.h"
#include "interface/narrow_entry.h"
#include "interface/narrow_text.h"
#include "interface/request_flags.h"
#include "interface/result_codes.h"
#include "win/handles.h"

namespace morvane {

namespace {

const wchar_t* WidenedOrNull(const char* s, wchar_t (&wide)[kWideArgumentCapacity]) {
    return WidenArgument(s, wide) ? wide : nullptr;
}

}  // namespace

}  // namespace morvane

using namespace morvane;

// On 0, *lphInf holds the narrow listing in fixed local memory that belongs to
// the host, which frees it with LocalFree; the wide copy made on the way is
// freed here. On any other result the host gets no listing to free.
extern "C" int WINAPI GetArchiveInfo(LPCSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) {
    wchar_t path[kWideArgumentCapacity];
    const wchar_t* widePath = InputIsFile(flag) ? WidenedOrNull(buf, path) : nullptr;
    int rc = GetArchiveInfoW(widePath, len, flag, lphInf);
    if (rc != kResultSuccess) return rc;
    win::UniqueLocal wide(*lphInf);
    *lphInf = nullptr;
    HLOCAL narrow = NarrowListing(wide.as<ArchiveEntryW>());
    if (!narrow) return kResultOutOfMemory;
    *lphInf = narrow;
    return kResultSuccess;
}

// lpInfo is the host's record, written only on 0; nothing is allocated. With
// an empty filename the member is found by the position the host left in lpInfo.
extern "C" int WINAPI GetFileInfo(LPCSTR buf, LONG_PTR len, LPCSTR filename, unsigned int flag,
                                  ArchiveEntryA* lpInfo) {
    wchar_t path[kWideArgumentCapacity];
    wchar_t name[kWideArgumentCapacity];
    const wchar_t* widePath = nullptr;
    const wchar_t* wideName = nullptr;
    ArchiveEntryW lookup{};
    if (InputIsFile(flag) && !lpInfo) return kResultNotServed;  // as the wide form answers
    if (InputIsFile(flag)) {
        widePath = WidenedOrNull(buf, path);
        wideName = WidenedOrNull(filename, name);
        lookup.position = lpInfo->position;
    }
    int rc = GetFileInfoW(widePath, len, wideName, flag, &lookup);
    if (rc != kResultSuccess) return rc;
    memset(lpInfo, 0, sizeof *lpInfo);
    NarrowEntry(lookup, lpInfo);
    return kResultSuccess;
}

// Who frees what is as for GetFileW.
extern "C" int WINAPI GetFile(LPCSTR src, LONG_PTR len, LPSTR dest, unsigned int flag,
                              SusieProgressCallback prgressCallback, LONG_PTR lData) {
    wchar_t source[kWideArgumentCapacity];
    wchar_t folder[kWideArgumentCapacity];
    const wchar_t* wideSource = nullptr;
    LPWSTR wideDest = nullptr;
    if (InputIsFile(flag)) {
        wideSource = WidenedOrNull(src, source);
        wideDest = OutputToMemory(flag) ? reinterpret_cast<LPWSTR>(dest)
                                        : const_cast<LPWSTR>(WidenedOrNull(dest, folder));
    }
    return GetFileW(wideSource, len, wideDest, flag, prgressCallback, lData);
}
