// Listing, member record and extraction: the flag test, then the request
// (archive_request.h). Nothing here or below throws: the module is built
// without C++ exceptions, and every failure is a result code.
#include "archive/archive_request.h"
#include "interface/request_flags.h"
#include "interface/result_codes.h"
#include "plugin/exports.h"
#include "plugin/interface_code.h"

using namespace morvane;

// On 0, *lphInf holds a copy of the listing in fixed local memory that now
// belongs to the host, which frees it with LocalFree; on any other result it
// is null, so a host that frees what it finds there after an error frees
// nothing. The cache keeps its own listing. With an input kind other than a
// file, buf is not looked at and nothing else is done. A null lphInf gives the
// listing nowhere to go: -1, before anything is done.
extern "C" int WINAPI GetArchiveInfoW(LPCWSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) {
    if (!lphInf) return kResultNotServed;
    *lphInf = nullptr;
    if (!InputIsFile(flag)) return kResultNotServed;
    Request request(buf);
    return InterfaceCode(ListArchive(request, len, lphInf));
}

// lpInfo is the host's record; the module only writes into it and allocates
// nothing. A null filename, or one of 200 characters or more (no member's
// name is that long), names no member: -1, with the record untouched; so does
// a null lpInfo, before anything is done.
extern "C" int WINAPI GetFileInfoW(LPCWSTR buf, LONG_PTR len, LPCWSTR filename, unsigned int flag,
                                   ArchiveEntryW* lpInfo) {
    if (!InputIsFile(flag) || !lpInfo) return kResultNotServed;
    Request request(buf);
    return InterfaceCode(FindArchiveMember(request, len, filename, lpInfo));
}

// Memory output (flag 0x100): on 0 the handle at dest refers to the image in
// fixed local memory, which belongs to the host and is freed with LocalFree;
// otherwise the handle is left as it was. Folder output: the image is the
// module's own and is freed before the return; the file written is the host's.
// Memory output to a null dest has no handle to store into: -1, before
// anything is rendered.
extern "C" int WINAPI GetFileW(LPCWSTR src, LONG_PTR len, LPWSTR dest, unsigned int flag,
                               SusieProgressCallback, LONG_PTR) {
    if (!InputIsFile(flag) || (OutputToMemory(flag) && !dest)) return kResultNotServed;
    Request request(src, ExtractionWants(len, OutputToMemory(flag)));
    return InterfaceCode(ExtractMember(request, len, dest, OutputToMemory(flag)));
}
