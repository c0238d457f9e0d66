#include "pdf/kept_documents.h"

#include <cstddef>
#include <cstring>

#include "plugin/archive_entry.h"

struct KeptDocument {
    wchar_t sourcePath[MAX_PATH];
    SourceStamp stamp;
    wchar_t folder[MAX_PATH];
    HANDLE copy;              // delete-on-close; INVALID_HANDLE_VALUE for a free place
    ULONGLONG copySize;
    FPDF_DOCUMENT document;   // null for a free place
    int pageCount;
    ULONGLONG lastUse;
    // The last listing built from this document: for this exact source path
    // (member names come from it) at this dpi. Null when none.
    HLOCAL listing;
    wchar_t listingPath[MAX_PATH];
    unsigned listingDpi;
};

namespace {

// Plain data with no destructor: at process exit nothing here runs, and the
// system closes the handles, which deletes the copies.
KeptDocument g_kept[kKeptDocuments];
ULONGLONG g_uses = 0;
bool g_anyKept = false;

void ForgetListing(KeptDocument& kept) {
    if (kept.listing) LocalFree(kept.listing);
    kept.listing = nullptr;
}

// A copy of block (fixed local memory) of the same size, or null.
HLOCAL CopyBlock(HLOCAL block) {
    SIZE_T size = LocalSize(block);
    HLOCAL copy = LocalAlloc(LMEM_FIXED, size);
    if (copy) memcpy(copy, block, size);
    return copy;
}

void Close(KeptDocument& kept) {
    ForgetListing(kept);
    if (!kept.document) return;
    FPDF_CloseDocument(kept.document);  // before its copy goes
    kept.document = nullptr;
    CloseHandle(kept.copy);
    kept.copy = INVALID_HANDLE_VALUE;
    RemoveDirectoryW(kept.folder);      // goes only when empty
}

bool SameStamp(const SourceStamp& a, const SourceStamp& b) {
    return a.size == b.size && CompareFileTime(&a.lastWrite, &b.lastWrite) == 0;
}

// A seek and a plain read: under Wine a read that carries its offset costs
// about 80 us, thirty times a seek and a read. The engine reads only under the
// document lock, so nothing moves the file pointer between the two.
int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size) {
    HANDLE copy = static_cast<HANDLE>(param);
    LARGE_INTEGER at;
    at.QuadPart = position;
    DWORD got = 0;
    if (!SetFilePointerEx(copy, at, nullptr, FILE_BEGIN)) return 0;
    return ReadFile(copy, buffer, size, &got, nullptr) && got == size ? 1 : 0;
}

// FILE_FS_FULL_SIZE_INFORMATION, and its query on an open handle.
struct VolumeFullSize {
    LARGE_INTEGER totalUnits;
    LARGE_INTEGER callerAvailableUnits;
    LARGE_INTEGER actualAvailableUnits;
    ULONG sectorsPerUnit;
    ULONG bytesPerSector;
};
static_assert(sizeof(VolumeFullSize) == 32, "FILE_FS_FULL_SIZE_INFORMATION");
static_assert(offsetof(VolumeFullSize, sectorsPerUnit) == 24, "FILE_FS_FULL_SIZE_INFORMATION");
constexpr int kFileFsFullSizeInformation = 7;
struct IoStatus {
    ULONG_PTR status;  // NTSTATUS or a pointer, in one pointer-sized field
    ULONG_PTR information;
};
static_assert(sizeof(IoStatus) == 2 * sizeof(void*), "IO_STATUS_BLOCK");
typedef LONG(NTAPI* QueryVolumeFn)(HANDLE file, IoStatus* status, void* out, ULONG length, int infoClass);

// The bytes free to this user on the volume of the copy. The query on the
// copy's own handle costs a few microseconds; GetDiskFreeSpaceExW, which
// opens the folder, about 0.25 ms under Wine, and serves when it fails.
bool FreeSpaceOf(HANDLE copy, const wchar_t* folder, ULONGLONG* free) {
    const auto query = reinterpret_cast<QueryVolumeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryVolumeInformationFile")));
    VolumeFullSize size = {};
    IoStatus status = {};
    if (query && query(copy, &status, &size, sizeof size, kFileFsFullSizeInformation) >= 0) {
        *free = static_cast<ULONGLONG>(size.callerAvailableUnits.QuadPart) * size.sectorsPerUnit * size.bytesPerSector;
        return true;
    }
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(folder, &available, nullptr, nullptr)) return false;
    *free = available.QuadPart;
    return true;
}

}  // namespace

bool SameOrigin(const ListingOrigin& a, const ListingOrigin& b) {
    return a.kept && b.kept && a.dpi == b.dpi && SameStamp(a.stamp, b.stamp);
}

bool ReadSourceStamp(const wchar_t* sourcePath, SourceStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!sourcePath || !GetFileAttributesExW(sourcePath, GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (data.nFileSizeHigh != 0) return false;  // the engine's callback counts in 32 bits
    stamp->size = data.nFileSizeLow;
    stamp->lastWrite = data.ftLastWriteTime;
    return true;
}

KeptDocument* FindKeptDocument(const wchar_t* sourcePath, const SourceStamp& stamp) {
    if (!g_anyKept) return nullptr;
    for (KeptDocument& kept : g_kept) {
        if (!kept.document || !SameName(kept.sourcePath, sourcePath)) continue;
        if (!SameStamp(kept.stamp, stamp)) {
            Close(kept);
            continue;
        }
        kept.lastUse = ++g_uses;
        return &kept;
    }
    return nullptr;
}

HLOCAL CopyKeptListing(const KeptDocument* kept, const wchar_t* sourcePath, unsigned dpi) {
    if (!kept->listing || kept->listingDpi != dpi || lstrcmpW(kept->listingPath, sourcePath) != 0) return nullptr;
    return CopyBlock(kept->listing);
}

void KeepListing(KeptDocument* kept, const wchar_t* sourcePath, unsigned dpi, HLOCAL listing) {
    ForgetListing(*kept);
    if (lstrlenW(sourcePath) >= MAX_PATH) return;  // cut short, it would name another file
    kept->listing = CopyBlock(listing);
    lstrcpynW(kept->listingPath, sourcePath, MAX_PATH);
    kept->listingDpi = dpi;
}

FPDF_DOCUMENT KeptEngineDocument(const KeptDocument* kept) { return kept->document; }
int KeptPageCount(const KeptDocument* kept) { return kept->pageCount; }
HANDLE KeptCopyHandle(const KeptDocument* kept) { return kept->copy; }

bool MakeRoomToKeep(ULONGLONG copySize, HANDLE copy, const wchar_t* folder) {
    // The space that would be free without any kept copy and without this one.
    ULONGLONG free = 0;
    if (!FreeSpaceOf(copy, folder, &free)) return false;
    ULONGLONG space = free + copySize;
    for (const KeptDocument& kept : g_kept)
        if (kept.document) space += kept.copySize;
    ULONGLONG limit = space / 4 < kKeptBytes ? space / 4 : kKeptBytes;
    if (copySize > limit) return false;
    for (;;) {
        ULONGLONG used = 0;
        int count = 0;
        KeptDocument* oldest = nullptr;
        for (KeptDocument& kept : g_kept) {
            if (!kept.document) continue;
            used += kept.copySize;
            ++count;
            if (!oldest || kept.lastUse < oldest->lastUse) oldest = &kept;
        }
        if (count < kKeptDocuments && used + copySize <= limit) return true;
        Close(*oldest);
    }
}

KeptDocument* KeepDocument(const wchar_t* sourcePath, const SourceStamp& stamp, const wchar_t* folder,
                           HANDLE copy, ULONGLONG copySize, FPDF_DOCUMENT document, int pageCount) {
    // A free place, else the one used longest ago; another thread may have kept
    // the same file while this one waited for its password: that one goes.
    KeptDocument* place = nullptr;
    for (KeptDocument& kept : g_kept) {
        if (kept.document && SameName(kept.sourcePath, sourcePath)) Close(kept);
        bool better = !place || (place->document && (!kept.document || kept.lastUse < place->lastUse));
        if (better) place = &kept;
    }
    Close(*place);
    lstrcpynW(place->sourcePath, sourcePath, MAX_PATH);
    lstrcpynW(place->folder, folder, MAX_PATH);
    place->stamp = stamp;
    place->copy = copy;
    place->copySize = copySize;
    place->document = document;
    place->pageCount = pageCount;
    place->lastUse = ++g_uses;
    g_anyKept = true;
    return place;
}

void CloseKeptDocuments() {
    if (!g_anyKept) return;
    for (KeptDocument& kept : g_kept) Close(kept);
    g_anyKept = false;
}

HANDLE HoldCopyOpen(const wchar_t* copyPath) {
    // A read-only source gives a read-only copy, which cannot be opened for deletion.
    DWORD attributes = GetFileAttributesW(copyPath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(copyPath, attributes & ~FILE_ATTRIBUTE_READONLY);
    return CreateFileW(copyPath, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

FPDF_FILEACCESS CopyFileAccess(HANDLE copy, ULONGLONG size) {
    FPDF_FILEACCESS access = {};
    access.m_FileLen = static_cast<unsigned long>(size);
    access.m_GetBlock = ReadBlock;
    access.m_Param = copy;
    return access;
}
