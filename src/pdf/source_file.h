// The host's file as a piece of document work reads it: opened once, by
// handle, sharing everything (the user's file is never locked against a
// reader, a writer or a deleter), and known by what that handle tells.
#pragma once
#include <windows.h>

#include "settings/page_scale.h"
#include "win/handles.h"

// One state of one file: the file itself (volume and file index) and what
// any write to it changes (size, last-write time, change time).
struct FileIdentity {
    ULONGLONG volume = 0;
    ULONGLONG index = 0;       // the file id: its low and high halves
    ULONGLONG indexHigh = 0;
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
    LONGLONG changeTime = 0;
};

bool SameFile(const FileIdentity& a, const FileIdentity& b);    // the same file, in any state
bool SameState(const FileIdentity& a, const FileIdentity& b);   // the same file, unchanged

// The identity of the file open as file (any handle of it with read access):
// false when it cannot be read or the handle is a folder's.
bool ReadFileIdentity(HANDLE file, FileIdentity* identity);

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // False when the file cannot be opened or examined, or is a folder. The
    // file's id (volume and index) is read only when asked for: the system
    // may have to ask the volume for it, which costs more than the rest.
    enum Reading { kSizeAndTimes, kIdentity };
    bool Open(const wchar_t* path, Reading reading = kIdentity);
    HANDLE handle() const { return file_.get(); }
    // After Open with kSizeAndTimes: the file's id read now (false when it
    // cannot be read). Under Wine this costs about 1 ms, the volume's serial
    // number with it.
    bool ReadIdentity();
    // The file's 64-bit index on its volume alone (FileInternalInformation),
    // a few microseconds: enough to see that the file at a path is still the
    // one kept from that path, with its size and times.
    bool ReadIndex(ULONGLONG* index) const;
    const FileIdentity& identity() const { return identity_; }
    // Lets go of the file once it has been copied; the identity stays.
    void Close() { file_.reset(); }

private:
    win::UniqueFile file_;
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
