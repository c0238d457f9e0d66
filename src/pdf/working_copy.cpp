#include "pdf/working_copy.h"

#include <shlwapi.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr wchar_t kFolderName[] = L"morvane";
// Another process sharing the temporary folder removes the working folder
// whenever it finds it empty; each time that happens between our making the
// folder and our claiming a name, the folder is made again, this many times at most.
constexpr int kFolderRemakes = 16;
// The copy goes through a block of at most 1 MiB, and no larger than the
// source needs: the system may touch the whole of a read's buffer first.
constexpr DWORD kCopyBlock = 1u << 20;
constexpr DWORD kSmallestBlock = 64u << 10;

DWORD BlockFor(ULONGLONG size) {
    if (size >= kCopyBlock) return kCopyBlock;
    DWORD block = kSmallestBlock;
    while (block < size) block *= 2;
    return block;
}

bool Fits(const wchar_t* folder, const wchar_t* name) {
    return lstrlenW(folder) + 1 + lstrlenW(name) < kPathCapacity;
}

// CREATE_NEW fails on an existing file, on a folder of that name, and on a
// copy whose deletion is pending, which still has its name.
bool NameTaken(DWORD error, const wchar_t* path) {
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || GetLastError() == ERROR_ACCESS_DENIED;
}

// A folder removed meanwhile makes the creation fail as if a path were missing.
bool FolderGone(DWORD error) { return error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND; }

// Creates the first free name temp00.pdf, temp01.pdf, ... in folder, its path
// into copy. The creation is the claim: no two pieces of work, in this
// process or another, are ever handed the same name.
HANDLE ClaimName(const wchar_t* folder, wchar_t* copy, DWORD access, DWORD share, DWORD flags) {
    int remakes = 0;
    for (int number = 0; number < kCopyNameLimit; ++number) {
        wchar_t name[16];
        wsprintfW(name, L"temp%02d.pdf", number);
        if (!Fits(folder, name) || !PathCombineW(copy, folder, name)) return INVALID_HANDLE_VALUE;
        HANDLE claimed = CreateFileW(copy, access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
        if (claimed != INVALID_HANDLE_VALUE) return claimed;
        DWORD error = GetLastError();
        if (NameTaken(error, copy)) continue;
        if (remakes < kFolderRemakes && FolderGone(error)) {
            ++remakes;
            CreateDirectoryW(folder, nullptr);
            --number;  // the same name again
            continue;
        }
        return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

// Copies from source, from its start, until its end or limit bytes, through
// positioned reads that leave the source handle's own position alone. size is
// the source's size as its handle told it, which chooses the block.
bool CopyContent(HANDLE source, HANDLE target, ULONGLONG size, ULONGLONG limit, ULONGLONG* copied) {
    const DWORD blockSize = BlockFor(size);
    void* block = VirtualAlloc(nullptr, blockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) return false;
    ULONGLONG done = 0;
    bool whole = true;
    while (done < limit) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD want = limit - done < blockSize ? static_cast<DWORD>(limit - done) : blockSize;
        DWORD got = 0;
        if (!ReadFile(source, block, want, &got, &at)) {
            whole = GetLastError() == ERROR_HANDLE_EOF;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(target, block, got, &written, nullptr) || written != got) {
            whole = false;
            break;
        }
        done += got;
    }
    VirtualFree(block, 0, MEM_RELEASE);
    *copied = done;
    return whole;
}

}  // namespace

bool WorkingFolderPath(wchar_t* folder) {
    DWORD tempLength = GetTempPathW(kPathCapacity, folder);
    if (tempLength == 0 || tempLength >= static_cast<DWORD>(kPathCapacity)) return false;
    if (!Fits(folder, kFolderName)) return false;
    return PathCombineW(folder, folder, kFolderName) != nullptr;
}

namespace {

// temp, two digits or more, .pdf: the names this module gives its copies.
bool IsCopyName(const wchar_t* name) {
    if (CompareStringOrdinal(name, 4, L"temp", 4, TRUE) != CSTR_EQUAL) return false;
    const wchar_t* p = name + 4;
    int digits = 0;
    while (*p >= L'0' && *p <= L'9') ++p, ++digits;
    return digits >= 2 && CompareStringOrdinal(p, -1, L".pdf", -1, TRUE) == CSTR_EQUAL;
}

// Earlier releases copy with CopyFileW and leave the copy unheld until the
// engine opens it, a moment later: a copy that anything shows written within
// this long of now (in 100 ns units) may be one of those and is left alone.
// Its last-write time is the source's, which CopyFileW carries over; its
// change time (and on some file systems its creation time) tells when the
// copy itself was written.
constexpr ULONGLONG kLeftoverGrace = 60ull * 10000000;

bool Recent(const LARGE_INTEGER& time, ULONGLONG now) {
    if (time.QuadPart <= 0) return false;  // not kept by the file system
    const ULONGLONG at = static_cast<ULONGLONG>(time.QuadPart);
    return at + kLeftoverGrace > now && at < now + kLeftoverGrace;
}

static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, CreationTime) == 8, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, LastWriteTime) == 24, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, ChangeTime) == 32, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes) == 56, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength) == 60, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileName) == 104, "FILE_ID_BOTH_DIR_INFO layout");

// One entry of the folder: deleted when it is a copy by its name, not ours,
// written longer ago than the grace period, and held by nobody.
void RemoveIfLeftOver(const wchar_t* folder, const FILE_ID_BOTH_DIR_INFO& entry, ULONGLONG now,
                      bool (*ours)(const wchar_t* path)) {
    const DWORD length = entry.FileNameLength / sizeof(wchar_t);
    if ((entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || length >= kPathCapacity) return;
    if (Recent(entry.ChangeTime, now) || Recent(entry.LastWriteTime, now) || Recent(entry.CreationTime, now)) return;
    wchar_t name[kPathCapacity];
    memcpy(name, entry.FileName, length * sizeof(wchar_t));
    name[length] = L'\0';
    wchar_t path[kPathCapacity];
    if (!IsCopyName(name) || !Fits(folder, name) || !PathCombineW(path, folder, name)) return;
    if (ours && ours(path)) return;
    // A copy in use is held without delete sharing and refuses this.
    if (DeleteFileW(path) || !(entry.FileAttributes & FILE_ATTRIBUTE_READONLY)) return;
    // Earlier versions carried a read-only source's attribute over to the copy.
    SetFileAttributesW(path, entry.FileAttributes & ~FILE_ATTRIBUTE_READONLY);
    DeleteFileW(path);
}

}  // namespace

void RemoveLeftoverCopies(const wchar_t* folder, bool (*ours)(const wchar_t* path), const FILETIME* at) {
    win::UniqueFile listing(CreateFileW(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!listing.valid()) return;
    FILETIME nowTime;
    if (at)
        nowTime = *at;
    else
        GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = (static_cast<ULONGLONG>(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
    // The folder's entries with their times, a block at a time.
    alignas(8) unsigned char block[8192];
    FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(listing.get(), part, block, sizeof block)) {
        part = FileIdBothDirectoryInfo;
        for (DWORD at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(block + at);
            RemoveIfLeftOver(folder, *entry, now, ours);
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
}

WorkingCopy::WorkingCopy(WorkingCopy&& o) noexcept
    : hold_(static_cast<win::UniqueFile&&>(o.hold_)), size_(o.size_), reads_(o.reads_), removeFolder_(o.removeFolder_) {
    lstrcpynW(folder_, o.folder_, kPathCapacity);
    lstrcpynW(copy_, o.copy_, kPathCapacity);
    o.removeFolder_ = false;
}

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& o) noexcept {
    if (this == &o) return *this;
    Delete();
    lstrcpynW(folder_, o.folder_, kPathCapacity);
    lstrcpynW(copy_, o.copy_, kPathCapacity);
    hold_ = static_cast<win::UniqueFile&&>(o.hold_);
    size_ = o.size_;
    reads_ = o.reads_;
    removeFolder_ = o.removeFolder_;
    o.removeFolder_ = false;
    return *this;
}

void WorkingCopy::Delete() {
    if (!hold_.valid()) return;
    hold_.reset();  // through the handle: this deletes the copy
    if (reads_ == EngineReads::kByPath) DeleteFileW(copy_);
    if (removeFolder_) RemoveDirectoryW(folder_);
    removeFolder_ = false;
}

bool WorkingCopy::Make(const SourceFile& source, EngineReads reads) {
    if (made() || !source.handle() || source.handle() == INVALID_HANDLE_VALUE) return false;
    if (!WorkingFolderPath(folder_)) return false;
    CreateDirectoryW(folder_, nullptr);  // may already exist
    reads_ = reads;
    const FileIdentity& identity = source.identity();
    if (reads == EngineReads::kThroughHandle) {
        // One handle from creation to deletion: no other process can open the
        // copy for writing or deletion, and the system deletes it on close.
        win::UniqueFile copy(ClaimName(folder_, copy_, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                       FILE_FLAG_DELETE_ON_CLOSE));
        if (!copy.valid()) return false;
        if (!CopyContent(source.handle(), copy.get(), identity.size, identity.size, &size_)) return false;
        SetFileTime(copy.get(), nullptr, nullptr, &identity.lastWrite);
        hold_ = static_cast<win::UniqueFile&&>(copy);
        return true;
    }
    // One handle from creation to deletion, sharing reading only: no other
    // process can write or delete the copy. The engine opens the copy for
    // reading alongside it (it shares writing, so our handle does not stop it).
    win::UniqueFile copy(ClaimName(folder_, copy_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0));
    if (!copy.valid()) return false;
    if (!CopyContent(source.handle(), copy.get(), identity.size, identity.size, &size_)) {
        copy.reset();
        DeleteFileW(copy_);
        return false;
    }
    SetFileTime(copy.get(), nullptr, nullptr, &identity.lastWrite);
    hold_ = static_cast<win::UniqueFile&&>(copy);
    return true;
}
