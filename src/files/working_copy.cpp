#include "files/working_copy.h"

#include <shlwapi.h>

#include <cstddef>
#include <cstring>

#include "interface/names.h"
#include "files/native_file.h"

namespace morvane {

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

// One copy block for the module's life, as large as the largest copy so far
// has needed (a fresh 1 MiB block costs as much again as the copy of a
// small document), freed at unload (EndWorkingFiles); and the working folder
// this load of the module uses, left in place between requests and removed
// at unload when empty. Both under their lock (copies are made under the
// document lock besides; tests of this room make them without).
struct ModuleWorkingFiles {
    void* block = nullptr;
    DWORD blockSize = 0;
    wchar_t folder[kPathCapacity] = {};
};
win::CriticalSection g_filesLock;
ModuleWorkingFiles g_files;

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

// How a copy of the content ended.
enum class Copied { kWhole, kFailed, kNoBlock };

// Copies from source, from its start, until its end or limit bytes, through
// reads that carry their offset (ReadAt: no request to the Wine server for
// each block). size is the source's size as its handle told it, which chooses
// the block. kNoBlock, with nothing copied, when no memory for the block can
// be had (the address space may be taken up even where memory is not).
Copied CopyContent(HANDLE source, HANDLE target, ULONGLONG size, ULONGLONG limit, ULONGLONG* copied) {
    const DWORD blockSize = BlockFor(size);
    *copied = 0;
    auto guard = g_filesLock.lock();
    if (g_files.blockSize < blockSize) {
        void* larger = VirtualAlloc(nullptr, blockSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!larger) return Copied::kNoBlock;
        if (g_files.block) VirtualFree(g_files.block, 0, MEM_RELEASE);
        g_files.block = larger;
        g_files.blockSize = blockSize;
    }
    void* block = g_files.block;
    ULONGLONG done = 0;
    bool whole = true;
    while (done < limit) {
        DWORD want = limit - done < blockSize ? static_cast<DWORD>(limit - done) : blockSize;
        DWORD got = 0;
        if (!ReadAt(source, block, want, done, &got)) {
            whole = false;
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
    *copied = done;
    return whole ? Copied::kWhole : Copied::kFailed;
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
    if (!SameName(name, 4, L"temp", 4)) return false;
    const wchar_t* p = name + 4;
    int digits = 0;
    while (*p >= L'0' && *p <= L'9') ++p, ++digits;
    return digits >= 2 && SameName(p, L".pdf");
}

// Earlier releases copy with CopyFileW and leave the copy unheld until the
// engine opens it, a moment later, and again while their password prompt
// waits for the user, who may leave it up for hours: a copy that anything
// shows written within this long of now (in 100 ns units) may be one of those
// and is left alone. Its last-write time is the source's, which CopyFileW
// carries over; its change time (and on some file systems its creation time)
// tells when the copy itself was written. The price: a copy that a killed
// host leaves stays this long.
constexpr ULONGLONG kLeftoverGrace = kLeftoverGraceSeconds * 10000000;

bool Recent(const LARGE_INTEGER& time, ULONGLONG now) {
    if (time.QuadPart <= 0) return false;  // not kept by the file system
    const ULONGLONG at = static_cast<ULONGLONG>(time.QuadPart);
    return at + kLeftoverGrace > now && at < now + kLeftoverGrace;
}

// Lowers *freeAt to when the copy of these times leaves its grace period.
void NoteGraceEnd(const FILE_ID_BOTH_DIR_INFO& entry, ULONGLONG now, ULONGLONG* freeAt) {
    ULONGLONG end = 0;
    const LARGE_INTEGER* times[] = {&entry.ChangeTime, &entry.LastWriteTime, &entry.CreationTime};
    for (const LARGE_INTEGER* time : times) {
        if (!Recent(*time, now)) continue;
        const ULONGLONG at = static_cast<ULONGLONG>(time->QuadPart) + kLeftoverGrace;
        if (at > end) end = at;
    }
    if (end < *freeAt) *freeAt = end;
}

static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, CreationTime) == 8, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, LastWriteTime) == 24, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, ChangeTime) == 32, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileAttributes) == 56, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileNameLength) == 60, "FILE_ID_BOTH_DIR_INFO layout");
static_assert(offsetof(FILE_ID_BOTH_DIR_INFO, FileName) == 104, "FILE_ID_BOTH_DIR_INFO layout");

// One entry of the folder: deleted when it is a copy by its name, not ours,
// written longer ago than the grace period, and held by nobody. True when it
// is another's copy and stays (held, or within the grace period); then
// *freeAt is lowered to the earliest time it may be taken: the end of its
// grace period, or 0 for a held one, which its process may let go of at any
// moment.
bool RemoveIfLeftOver(const wchar_t* folder, const FILE_ID_BOTH_DIR_INFO& entry, ULONGLONG now,
                      bool (*ours)(const wchar_t* path), ULONGLONG* freeAt) {
    const DWORD length = entry.FileNameLength / sizeof(wchar_t);
    if ((entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || length >= kPathCapacity) return false;
    wchar_t name[kPathCapacity];
    memcpy(name, entry.FileName, length * sizeof(wchar_t));
    name[length] = L'\0';
    wchar_t path[kPathCapacity];
    if (!IsCopyName(name) || !Fits(folder, name) || !PathCombineW(path, folder, name)) return false;
    if (ours && ours(path)) return false;
    if (Recent(entry.ChangeTime, now) || Recent(entry.LastWriteTime, now) || Recent(entry.CreationTime, now)) {
        NoteGraceEnd(entry, now, freeAt);
        return true;
    }
    // A copy in use is held without delete sharing and refuses this.
    if (DeleteFileW(path)) return false;
    bool stays = true;
    if (entry.FileAttributes & FILE_ATTRIBUTE_READONLY) {
        // Earlier versions carried a read-only source's attribute over to the copy.
        SetFileAttributesW(path, entry.FileAttributes & ~FILE_ATTRIBUTE_READONLY);
        stays = !DeleteFileW(path);
    }
    if (stays) *freeAt = 0;
    return stays;
}

}  // namespace

namespace {

ULONGLONG Ticks(const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// The sweep of the folder open as listing; true when another's copy stays,
// and *freeAt is then the earliest time one of those may be taken
// (RemoveIfLeftOver); else it is left as it was.
bool SweepListed(HANDLE listing, const wchar_t* folder, bool (*ours)(const wchar_t* path), ULONGLONG now,
                 ULONGLONG* freeAt) {
    bool othersStay = false;
    // The folder's entries with their times, a block at a time.
    alignas(8) unsigned char block[8192];
    FILE_INFO_BY_HANDLE_CLASS part = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(listing, part, block, sizeof block)) {
        part = FileIdBothDirectoryInfo;
        for (DWORD at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(block + at);
            if (RemoveIfLeftOver(folder, *entry, now, ours, freeAt)) othersStay = true;
            if (entry->NextEntryOffset == 0) break;
            at += entry->NextEntryOffset;
        }
    }
    return othersStay;
}

HANDLE OpenListing(const wchar_t* folder) {
    return CreateFileW(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

struct DeviceInformation {  // FILE_FS_DEVICE_INFORMATION
    ULONG deviceType;
    ULONG characteristics;
};
constexpr ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE
constexpr ULONG kNameRoom = 32;
struct AttributeInformation {  // FILE_FS_ATTRIBUTE_INFORMATION with room for the name
    ULONG fileSystemAttributes;
    LONG maximumComponentNameLength;
    ULONG nameLength;  // in bytes
    wchar_t name[kNameRoom];
};
static_assert(offsetof(AttributeInformation, name) == 12, "FILE_FS_ATTRIBUTE_INFORMATION");

// Whether the file system of the folder open as listing is known to stamp a
// folder's last-write time whenever an entry is made, renamed or deleted in
// it: a local NTFS or ReFS volume (under Wine every drive is named NTFS, and
// the Linux file systems a temporary folder lives on, ext4 and tmpfs among
// them, stamp the folder). FAT and exFAT do not stamp it; a share's folder
// times come from a server and may be held in the client's caches.
bool StampsEntries(HANDLE listing) {
    DeviceInformation device = {};
    if (!QueryVolume(listing, kFileFsDeviceInformation, &device, sizeof device) ||
        (device.characteristics & kRemoteDevice))
        return false;
    AttributeInformation info = {};
    if (!QueryVolume(listing, kFileFsAttributeInformation, &info, sizeof info)) return false;
    ULONG length = info.nameLength / sizeof(wchar_t);
    if (length > kNameRoom) length = kNameRoom;
    const int n = static_cast<int>(length);
    return SameName(info.name, n, L"NTFS", 4) ||
           SameName(info.name, n, L"ReFS", 4);
}

// The sweep's memory of the working folder it swept last. Only ever used under
// the document lock.
struct SweepState {
    wchar_t folder[kPathCapacity] = {};
    bool swept = false;           // folder swept at least once
    ULONGLONG tick = 0;           // GetTickCount64 at the last sweep, or the last look that made one needless
    bool there = false;           // the folder existed when its time was read
    LONGLONG folderTime = 0;      // its last-write time then, read before the sweep
    bool timeSettled = false;     // that time was at least kSettled older than the clock when read
    // The earliest time (system time, 100 ns units) a copy of another process
    // that the last sweep left (held, or in its grace period) may be taken: 0
    // for a held one, which may be let go of at any moment; the largest value
    // when none was left.
    ULONGLONG othersFreeAt = 0;
    bool stampsKnown = false;     // StampsEntries asked of this folder
    bool stampsEntries = false;   // its answer
};
SweepState g_sweep;

// Due at most this often when nothing asks for it sooner.
constexpr ULONGLONG kSweepIntervalMs = 2000;
// A folder time read this soon after the change it shows may be the same
// time a later change gets on a file system that takes a coarse clock (one
// tick, 1-10 ms; 2 s on FAT) for it.
constexpr ULONGLONG kSettled = 2ull * 10000000;

}  // namespace

bool RemoveLeftoverCopies(const wchar_t* folder, bool (*ours)(const wchar_t* path), const FILETIME* at) {
    win::UniqueFile listing(OpenListing(folder));
    if (!listing.valid()) return false;
    FILETIME nowTime;
    if (at)
        nowTime = *at;
    else
        GetSystemTimeAsFileTime(&nowTime);
    ULONGLONG freeAt = ~0ull;
    return SweepListed(listing.get(), folder, ours, Ticks(nowTime), &freeAt);
}

void SweepLeftovers(bool (*ours)(const wchar_t* path), Sweep need) {
    wchar_t folder[kPathCapacity];
    if (!WorkingFolderPath(folder)) return;
    const ULONGLONG tick = GetTickCount64();
    const bool sameFolder = g_sweep.swept && SameName(g_sweep.folder, folder);
    if (sameFolder && need == Sweep::kWhenDue && tick - g_sweep.tick < kSweepIntervalMs) return;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);  // before the folder's time is read
    const ULONGLONG now = Ticks(nowTime);
    PathAttributes attributes;
    const bool there = QueryByPath(folder, &attributes) && (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY);
    // Nothing can have come into the folder since the last sweep when its
    // time has not moved, its file system stamps it on every entry made, and
    // that time was settled when read; and nothing there can have become a
    // leftover when that sweep left no other process's copy held, nor one
    // whose grace period has run out since, as a copy held by a process that
    // dies, or one whose grace period runs out, changes no folder time. A
    // folder that is not there holds nothing.
    if (sameFolder && !there) {
        g_sweep.tick = tick;
        g_sweep.there = false;
        return;
    }
    if (sameFolder && g_sweep.there && g_sweep.stampsEntries && g_sweep.timeSettled && now < g_sweep.othersFreeAt &&
        attributes.lastWrite == g_sweep.folderTime) {
        g_sweep.tick = tick;
        return;
    }
    if (!sameFolder) {
        lstrcpynW(g_sweep.folder, folder, kPathCapacity);
        g_sweep.stampsKnown = false;
        g_sweep.stampsEntries = false;
    }
    g_sweep.swept = true;
    g_sweep.tick = tick;
    g_sweep.there = there;
    g_sweep.folderTime = attributes.lastWrite;
    g_sweep.timeSettled = there && attributes.lastWrite > 0 && static_cast<ULONGLONG>(attributes.lastWrite) + kSettled <= now;
    g_sweep.othersFreeAt = 0;
    if (!there) return;
    win::UniqueFile listing(OpenListing(folder));
    if (!listing.valid()) return;
    if (!g_sweep.stampsKnown) {
        g_sweep.stampsEntries = StampsEntries(listing.get());
        g_sweep.stampsKnown = true;
    }
    ULONGLONG freeAt = ~0ull;
    SweepListed(listing.get(), folder, ours, now, &freeAt);
    g_sweep.othersFreeAt = freeAt;
}

WorkingCopy::WorkingCopy(WorkingCopy&& o) noexcept
    : hold_(static_cast<win::UniqueFile&&>(o.hold_)), size_(o.size_), reads_(o.reads_) {
    lstrcpynW(folder_, o.folder_, kPathCapacity);
    lstrcpynW(copy_, o.copy_, kPathCapacity);
}

WorkingCopy& WorkingCopy::operator=(WorkingCopy&& o) noexcept {
    if (this == &o) return *this;
    Delete();
    lstrcpynW(folder_, o.folder_, kPathCapacity);
    lstrcpynW(copy_, o.copy_, kPathCapacity);
    hold_ = static_cast<win::UniqueFile&&>(o.hold_);
    size_ = o.size_;
    reads_ = o.reads_;
    return *this;
}

void WorkingCopy::Delete() {
    if (!hold_.valid()) return;
    hold_.reset();  // through the handle: this deletes the copy
    if (reads_ == EngineReads::kByPath) DeleteFileW(copy_);
}

void UseWorkingFolder(const wchar_t* folder) {
    auto guard = g_filesLock.lock();
    if (SameName(g_files.folder, folder)) return;  // made before; ClaimName makes it again if it went
    // The temporary folder changed: the working folder used before goes when empty.
    if (g_files.folder[0]) RemoveDirectoryW(g_files.folder);
    CreateDirectoryW(folder, nullptr);  // may already exist
    lstrcpynW(g_files.folder, folder, kPathCapacity);
}

void EndWorkingFiles() {
    if (g_files.block) VirtualFree(g_files.block, 0, MEM_RELEASE);
    g_files.block = nullptr;
    g_files.blockSize = 0;
    if (g_files.folder[0]) RemoveDirectoryW(g_files.folder);
    g_files.folder[0] = L'\0';
}

void RemoveWorkingFolderAtExit() {
    if (g_files.folder[0]) RemoveDirectoryW(g_files.folder);
}

bool WorkingCopy::Make(const SourceFile& source, EngineReads reads) {
    lackedMemory_ = false;
    if (made() || !source.handle() || source.handle() == INVALID_HANDLE_VALUE) return false;
    if (!WorkingFolderPath(folder_)) return false;
    UseWorkingFolder(folder_);
    reads_ = reads;
    const FileIdentity& identity = source.identity();
    if (reads == EngineReads::kThroughHandle) {
        // One handle from creation to deletion: no other process can open the
        // copy for writing or deletion, and the system deletes it on close.
        win::UniqueFile copy(ClaimName(folder_, copy_, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                       FILE_FLAG_DELETE_ON_CLOSE));
        if (!copy.valid()) return false;
        const Copied copied = CopyContent(source.handle(), copy.get(), identity.size, identity.size, &size_);
        lackedMemory_ = copied == Copied::kNoBlock;
        if (copied != Copied::kWhole) return false;
        SetFileTime(copy.get(), nullptr, nullptr, &identity.lastWrite);
        hold_ = static_cast<win::UniqueFile&&>(copy);
        return true;
    }
    // One handle from creation to deletion, sharing reading only: no other
    // process can write or delete the copy. The engine opens the copy for
    // reading alongside it (it shares writing, so our handle does not stop it).
    win::UniqueFile copy(ClaimName(folder_, copy_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 0));
    if (!copy.valid()) return false;
    const Copied copied = CopyContent(source.handle(), copy.get(), identity.size, identity.size, &size_);
    lackedMemory_ = copied == Copied::kNoBlock;
    if (copied != Copied::kWhole) {
        copy.reset();
        DeleteFileW(copy_);
        return false;
    }
    SetFileTime(copy.get(), nullptr, nullptr, &identity.lastWrite);
    hold_ = static_cast<win::UniqueFile&&>(copy);
    return true;
}

}  // namespace morvane
