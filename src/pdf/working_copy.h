// The working copy: every operation that needs a document copies the source
// file into "morvane" under the temporary folder and lets the engine open only
// that copy, never the host's file.
#pragma once
#include <windows.h>

constexpr int kPathCapacity = MAX_PATH;  // 260, terminator included

// Copies sourcePath to the first free name temp00.pdf .. temp99.pdf in the
// working folder. folder and copy are caller buffers of kPathCapacity chars that
// receive the narrow (thread ANSI code page) paths. Returns 1 when the copy was
// made, 0 otherwise (a null or empty source leaves both buffers untouched).
int MakeWorkingCopy(const wchar_t* sourcePath, char* folder, char* copy);

// Owns one working copy. The destructor deletes the copy (clearing a read-only
// attribute first) and then, if asked to, tries to remove the working folder,
// which goes only when empty. Declare it before the engine owners so that the
// document is closed before its copy is deleted.
class WorkingCopy {
public:
    WorkingCopy() = default;
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    ~WorkingCopy();

    bool Make(const wchar_t* sourcePath);   // MakeWorkingCopy into this owner
    const char* path() const { return copy_; }
    const char* folder() const { return folder_; }
    void RemoveFolderOnExit() { removeFolder_ = true; }

private:
    char folder_[kPathCapacity] = {};
    char copy_[kPathCapacity] = {};
    bool made_ = false;
    bool removeFolder_ = false;
};
