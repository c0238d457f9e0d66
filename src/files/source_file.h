// The host's file as a piece of document work reads it: opened once, by
// handle, sharing everything (the user's file is never locked against a
// reader, a writer or a deleter), and known by what that handle tells.
#pragma once
#include <windows.h>

#include "win/handles.h"

namespace morvane {

// One state of one file: the file itself (volume and file index) and what
// any write to it changes (size, last-write time, change time).
struct FileIdentity {
    ULONGLONG volume = 0;      // the serial number of the volume (VolumeSerialOf)
    ULONGLONG index = 0;       // the file's index on it
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
    LONGLONG changeTime = 0;
};

bool SameFile(const FileIdentity& a, const FileIdentity& b);    // the same file, in any state
bool SameState(const FileIdentity& a, const FileIdentity& b);   // the same file, unchanged
// The same size, last-write time and change time: all a file's path tells.
bool SameSizeAndTimes(const FileIdentity& a, const FileIdentity& b);

// The size, last-write time and change time of the file at path, read by the
// path with no handle opened (QueryByPath, native_file.h): only those fields
// are set. False when there is no such file, it is a folder, or it cannot be
// asked. The same values as a handle of the file tells.
bool ReadStateByPath(const wchar_t* path, FileIdentity* state);

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // Opens the file and reads its size and times from the handle. False when
    // the file cannot be opened or examined, or is a folder.
    bool Open(const wchar_t* path);
    HANDLE handle() const { return file_.get(); }
    // The file's id read now from the handle: its 64-bit index on its volume
    // (a few microseconds) and the volume's serial number, which is read once
    // per drive root and process (it costs about 1 ms under Wine, where the
    // mount manager, another process, answers it). False when the index
    // cannot be read.
    bool ReadIdentity();
    const FileIdentity& identity() const { return identity_; }
    // Lets go of the file once it has been copied; the identity stays.
    void Close() { file_.reset(); }

private:
    win::UniqueFile file_;
    wchar_t path_[MAX_PATH] = {};
    FileIdentity identity_;
};

}  // namespace morvane
