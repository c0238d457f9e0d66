// The few native calls the module makes on files where the Win32 calls above
// them cost more under Wine or do not tell what is needed: a file's size and
// times by its path with no handle opened, a read that carries its offset
// without asking the Wine server anything, and queries of an open handle.
#pragma once
#include <windows.h>

namespace morvane {

// What a path names, read by the path alone (NtQueryFullAttributesFile): no
// handle is opened. Under Wine this is a stat in this process, no request to
// the server; the change time is the inode's change time, which any write,
// rename over, copy over or new file at the path moves, also when the size and
// the last-write time are put back. Times in 100 ns units since 1601.
struct PathAttributes {
    LONGLONG creation = 0;
    LONGLONG lastWrite = 0;
    LONGLONG changeTime = 0;
    ULONGLONG size = 0;
    DWORD attributes = 0;
};
// False when nothing is at path or it cannot be asked.
bool QueryByPath(const wchar_t* path, PathAttributes* attributes);

// Reads up to size bytes at offset from file (opened for synchronous reads)
// into buffer: *got is what was read, 0 at or past the end. False when the
// read failed. A ReadFile with an OVERLAPPED offset reports its completion
// to the Wine server; this asks it nothing.
bool ReadAt(HANDLE file, void* buffer, DWORD size, ULONGLONG offset, DWORD* got);

// NtQueryInformationFile and NtQueryVolumeInformationFile of one class on an
// open handle: false when the query fails.
bool QueryFile(HANDLE file, int infoClass, void* out, ULONG length);
bool QueryVolume(HANDLE file, int infoClass, void* out, ULONG length);

// The bytes free to this user on the volume of an open file, from the
// file's own handle: a few microseconds, where GetDiskFreeSpaceExW, which
// opens the folder, takes about 0.25 ms under Wine. False when it fails.
bool QueryFreeBytes(HANDLE file, ULONGLONG* free);

constexpr int kFileInternalInformation = 6;    // LARGE_INTEGER IndexNumber
constexpr int kFileFsAttributeInformation = 5;  // the file system's name
constexpr int kFileFsFullSizeInformation = 7;
constexpr int kFileFsDeviceInformation = 4;

}  // namespace morvane
