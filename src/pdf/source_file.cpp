#include "pdf/source_file.h"

#include <cstring>

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.index == b.index && a.indexHigh == b.indexHigh; }

bool SameState(const FileIdentity& a, const FileIdentity& b) {
    return SameFile(a, b) && a.size == b.size && CompareFileTime(&a.lastWrite, &b.lastWrite) == 0 &&
           a.changeTime == b.changeTime;
}

namespace {

// FileIdInfo (from Windows 8; this module builds for 7): the volume and the
// file's 128-bit id in one query, which does not ask the volume itself.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdRecord {  // FILE_ID_INFO
    ULONGLONG volumeSerialNumber;
    unsigned char fileId[16];
};
static_assert(sizeof(FileIdRecord) == 24, "FILE_ID_INFO layout");

bool ReadFileId(HANDLE file, FileIdentity* identity) {
    FileIdRecord id;
    if (GetFileInformationByHandleEx(file, kFileIdInfo, &id, sizeof id)) {
        ULONGLONG low = 0;
        ULONGLONG high = 0;
        memcpy(&low, id.fileId, 8);
        memcpy(&high, id.fileId + 8, 8);
        identity->volume = id.volumeSerialNumber;
        identity->index = low;
        identity->indexHigh = high;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;  // Windows 7
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->indexHigh = 0;
    return true;
}

// Size and times, and with withId the file's id too.
bool ReadState(HANDLE file, bool withId, FileIdentity* identity) {
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file, &size) ||
        (withId && !ReadFileId(file, identity)))
        return false;
    identity->size = static_cast<ULONGLONG>(size.QuadPart);
    identity->lastWrite.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    identity->lastWrite.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(basic.LastWriteTime.QuadPart) >> 32);
    identity->changeTime = basic.ChangeTime.QuadPart;
    return true;
}

}  // namespace

bool ReadFileIdentity(HANDLE file, FileIdentity* identity) { return ReadState(file, true, identity); }

bool SourceFile::ReadIdentity() { return file_.valid() && ReadFileId(file_.get(), &identity_); }

namespace {
struct IoStatus {
    ULONG_PTR status;  // NTSTATUS or a pointer, in one pointer-sized field
    ULONG_PTR information;
};
static_assert(sizeof(IoStatus) == 2 * sizeof(void*), "IO_STATUS_BLOCK");
constexpr int kFileInternalInformation = 6;  // FILE_INTERNAL_INFORMATION: LARGE_INTEGER IndexNumber
typedef LONG(NTAPI* QueryFileFn)(HANDLE file, IoStatus* status, void* out, ULONG length, int infoClass);
}  // namespace

bool SourceFile::ReadIndex(ULONGLONG* index) const {
    const auto query = reinterpret_cast<QueryFileFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    LARGE_INTEGER number = {};
    IoStatus status = {};
    if (!query || !file_.valid() || query(file_.get(), &status, &number, sizeof number, kFileInternalInformation) < 0)
        return false;
    *index = static_cast<ULONGLONG>(number.QuadPart);
    return true;
}

bool SourceFile::Open(const wchar_t* path, Reading reading) {
    if (!path || !*path) return false;
    file_.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.valid()) return false;
    if (!ReadState(file_.get(), reading == kIdentity, &identity_)) {
        file_.reset();
        return false;
    }
    return true;
}

bool NoteListingOrigin(const FileIdentity& identity, const wchar_t* sourcePath, const PageScale& scale,
                       ListingOrigin* origin) {
    if (lstrlenW(sourcePath) >= MAX_PATH) return false;
    origin->identity = identity;
    origin->scale = scale;
    lstrcpynW(origin->sourcePath, sourcePath, MAX_PATH);
    return true;
}

bool SameListingOrigin(const ListingOrigin& built, const FileIdentity& identity, const wchar_t* sourcePath,
                       const PageScale& scale) {
    return SameScale(built.scale, scale) && SameState(built.identity, identity) && lstrcmpW(built.sourcePath, sourcePath) == 0;
}
