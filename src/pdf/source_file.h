// The host's file as a piece of document work reads it: opened once, by
// handle, sharing everything (the user's file is never locked against a
// reader, a writer or a deleter), and known by what that handle tells.
#pragma once
#include <windows.h>

#include "settings/page_scale.h"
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

// What a listing was built from: the file in one state, under one spelling of
// its path (letter for letter: the member names are made from it), at one
// scale (the dpi, or the size in pixels the pages fit).
// A listing depends on nothing else, so a listing of the same origin is the
// same bytes. This is the one test of whether a listing may stand in for a
// new one; only a kept document's last listing is ever tried (fast mode).
struct ListingOrigin {
    FileIdentity identity;
    PageScale scale;
    wchar_t sourcePath[MAX_PATH] = {};
};

// The origin of a listing built now of the file in state identity, from
// sourcePath at scale; false when the path does not fit (cut short, it would
// name another file, so such a listing has no origin to be found by).
bool NoteListingOrigin(const FileIdentity& identity, const wchar_t* sourcePath, const PageScale& scale,
                       ListingOrigin* origin);
// Whether a listing of origin built is the listing that would be built now
// of the file in state identity, from sourcePath at scale.
bool SameListingOrigin(const ListingOrigin& built, const FileIdentity& identity, const wchar_t* sourcePath,
                       const PageScale& scale);

}  // namespace morvane
