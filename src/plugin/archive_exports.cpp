// Listing, member record and extraction: flag test, then the listing fetch and,
// for extraction, the renderer. Nothing here or below throws: the module is
// built without C++ exceptions, and every failure is a result code.
#include <cstdint>
#include <cwchar>

#include "archive/fetch_listing.h"
#include "cache/listing_cache.h"
#include "pages/render.h"
#include "plugin/exports.h"
#include "archive/member_file.h"
#include "interface/request_flags.h"

namespace {

// The archive offset as the file is read: an offset that no file can hold
// (beyond 32 bits, or below zero) points at no document.
bool OffsetInRange(LONG_PTR len) { return len >= 0 && static_cast<uint64_t>(len) <= UINT32_MAX; }

}  // namespace

// On 0, *lphInf holds a copy of the listing in fixed local memory that now
// belongs to the host, which frees it with LocalFree; on any other result it
// is null (flag test: as the host left it). The cache keeps its own listing.
// With an input kind other than a file, buf is not looked at. A null lphInf
// gives the listing nowhere to go: -1, before anything is done. In fast mode
// an unchanged listing is not built again (FetchUnchanged).
extern "C" int WINAPI GetArchiveInfoW(LPCWSTR buf, LONG_PTR len, unsigned int flag, HLOCAL* lphInf) {
    if (!InputIsFile(flag) || !lphInf) return kResultNotServed;
    *lphInf = nullptr;
    if (OffsetInRange(len)) {
        int again = FetchUnchanged(buf, static_cast<uint32_t>(len), lphInf, nullptr);
        if (again != kNotCached) return again;
    }
    TheListingCache().Clear();
    if (!OffsetInRange(len)) return kResultNotHandled;
    return FetchListing(buf, static_cast<uint32_t>(len), lphInf);
}

// lpInfo is the host's record; the module only writes into it and allocates
// nothing. A null filename, or one of 200 characters or more (no member's
// name is that long), names no member: -1, with the record untouched; so does
// a null lpInfo, before anything is done.
extern "C" int WINAPI GetFileInfoW(LPCWSTR buf, LONG_PTR len, LPCWSTR filename, unsigned int flag,
                                   ArchiveEntryW* lpInfo) {
    if (!InputIsFile(flag) || !lpInfo) return kResultNotServed;
    constexpr size_t kField = sizeof lpInfo->filename / sizeof lpInfo->filename[0];
    size_t length = filename ? wcsnlen(filename, kField) : kField;
    if (length >= kField) {
        TheListingCache().Clear();
        return kResultNotServed;
    }
    wmemcpy(lpInfo->filename, filename, length + 1);
    if (OffsetInRange(len)) {
        int again = FetchUnchanged(buf, static_cast<uint32_t>(len), nullptr, lpInfo);
        if (again != kNotCached) return again;
    }
    TheListingCache().Clear();
    if (!OffsetInRange(len)) return kResultNotHandled;
    return FetchEntry(buf, static_cast<uint32_t>(len), lpInfo);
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
    ArchiveEntryW member{};
    // All of len, as wide as a pointer: 64 bits in a 64-bit host, 32 in a 32-bit one.
    member.position = static_cast<ArchiveSize>(len);
    int rc = FetchEntry(src, 0, &member);
    if (rc != kResultSuccess) return rc;
    if (OutputToMemory(flag)) return RenderPageImage(src, member.position, reinterpret_cast<HLOCAL*>(dest));
    return WriteMemberFile(src, member, dest);
}
