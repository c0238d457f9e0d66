// The host's file as a piece of document work reads it: opened once, by
// handle, sharing everything (the user's file is never locked against a
// reader, a writer or a deleter), and known by what that handle tells.
#pragma once
#include <windows.h>

#include "win/handles.h"

// One state of one file: the file itself (volume and file index) and what
// any write to it changes (size, last-write time, change time).
struct FileIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
    ULONGLONG size = 0;
    FILETIME lastWrite = {};
    LONGLONG changeTime = 0;
};

bool SameFile(const FileIdentity& a, const FileIdentity& b);    // the same file, in any state
bool SameState(const FileIdentity& a, const FileIdentity& b);   // the same file, unchanged

class SourceFile {
public:
    SourceFile() = default;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // False when the file cannot be opened or examined, or is a folder.
    bool Open(const wchar_t* path);
    HANDLE handle() const { return file_.get(); }
    const FileIdentity& identity() const { return identity_; }

private:
    win::UniqueFile file_;
    FileIdentity identity_;
};
