#include "files/source_file.h"

#include "interface/names.h"
#include "files/native_file.h"

namespace morvane {

bool SameFile(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.index == b.index; }

bool SameSizeAndTimes(const FileIdentity& a, const FileIdentity& b) {
    return a.size == b.size && CompareFileTime(&a.lastWrite, &b.lastWrite) == 0 && a.changeTime == b.changeTime;
}

bool SameState(const FileIdentity& a, const FileIdentity& b) { return SameFile(a, b) && SameSizeAndTimes(a, b); }

namespace {

FILETIME AsFileTime(LONGLONG time) {
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(time);
    t.dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(time) >> 32);
    return t;
}

// The drive root of path as a key: "C:" for a drive letter, "\\server\share"
// for a share (the "\\?\" forms alike), after the path is made full. False
// when it has neither.
bool RootOf(const wchar_t* path, wchar_t (&root)[MAX_PATH]) {
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    const wchar_t* p = full;
    bool share = false;
    if (SameName(p, 8, L"\\\\?\\UNC\\", 8)) {
        p += 8;
        share = true;
    } else if (SameName(p, 4, L"\\\\?\\", 4)) {
        p += 4;
    } else if (p[0] == L'\\' && p[1] == L'\\') {
        p += 2;
        share = true;
    }
    if (!share) {
        if (!p[0] || p[1] != L':') return false;
        lstrcpynW(root, p, 3);
        return true;
    }
    // server, a backslash, share
    const wchar_t* end = p;
    int separators = 0;
    while (*end && !(*end == L'\\' && ++separators == 2)) ++end;
    const int kept = static_cast<int>(end - p);
    if (kept == 0 || kept + 3 > MAX_PATH) return false;
    lstrcpyW(root, L"\\\\");
    lstrcpynW(root + 2, p, kept + 1);
    return true;
}

// The serial numbers of the volumes at the drive roots met so far, as the
// first file opened under each told it. Under Wine each query of the serial
// goes to the mount manager, another process (about 16 server requests,
// 0.8 ms), and on a drive such as Z: it fails and every file there has serial
// 0 anyway; so it is asked once per root, not once per document. A volume
// mounted into a folder of another drive's tree is counted as that drive's:
// its files are still told apart by their index, size and times.
struct RootSerial {
    wchar_t root[MAX_PATH];
    ULONGLONG serial;
};
constexpr int kRoots = 8;
SRWLOCK g_rootsLock = SRWLOCK_INIT;
RootSerial g_roots[kRoots];
int g_rootCount = 0;
int g_nextRoot = 0;

ULONGLONG VolumeSerialOf(const wchar_t* path, HANDLE file) {
    wchar_t root[MAX_PATH];
    bool keyed = RootOf(path, root);
    if (keyed) {
        AcquireSRWLockShared(&g_rootsLock);
        for (int i = 0; i < g_rootCount; ++i) {
            if (SameName(g_roots[i].root, root)) {
                const ULONGLONG serial = g_roots[i].serial;
                ReleaseSRWLockShared(&g_rootsLock);
                return serial;
            }
        }
        ReleaseSRWLockShared(&g_rootsLock);
    }
    DWORD serial = 0;
    if (!GetVolumeInformationByHandleW(file, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
    if (!keyed) return serial;
    AcquireSRWLockExclusive(&g_rootsLock);
    RootSerial& slot = g_rootCount < kRoots ? g_roots[g_rootCount++] : g_roots[g_nextRoot++ % kRoots];
    lstrcpynW(slot.root, root, MAX_PATH);
    slot.serial = serial;
    ReleaseSRWLockExclusive(&g_rootsLock);
    return serial;
}

}  // namespace

bool ReadStateByPath(const wchar_t* path, FileIdentity* state) {
    PathAttributes attributes;
    if (!QueryByPath(path, &attributes) || (attributes.attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    state->size = attributes.size;
    state->lastWrite = AsFileTime(attributes.lastWrite);
    state->changeTime = attributes.changeTime;
    return true;
}

bool SourceFile::ReadIdentity() {
    LARGE_INTEGER index = {};
    if (!file_.valid() || !QueryFile(file_.get(), kFileInternalInformation, &index, sizeof index)) return false;
    identity_.index = static_cast<ULONGLONG>(index.QuadPart);
    identity_.volume = VolumeSerialOf(path_, file_.get());
    return true;
}

bool SourceFile::Open(const wchar_t* path) {
    if (!path || !*path) return false;
    file_.reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_.valid()) return false;
    if (lstrlenW(path) < MAX_PATH) lstrcpynW(path_, path, MAX_PATH);  // else its root is not looked up
    FILE_BASIC_INFO basic;
    LARGE_INTEGER size;
    if (!GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(file_.get(), &size)) {
        file_.reset();
        return false;
    }
    identity_.size = static_cast<ULONGLONG>(size.QuadPart);
    identity_.lastWrite = AsFileTime(basic.LastWriteTime.QuadPart);
    identity_.changeTime = basic.ChangeTime.QuadPart;
    return true;
}

}  // namespace morvane
