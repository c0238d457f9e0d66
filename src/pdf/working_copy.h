// The working copy: every operation that needs a document copies the source
// file into "morvane" under the temporary folder and lets the engine open only
// that copy, never the host's file.
#pragma once
#include <windows.h>

constexpr int kPathCapacity = MAX_PATH;  // 260, terminator included

// Copies sourcePath to the first free name temp00.pdf .. temp99.pdf in the
// working folder. folder and copy are caller buffers of kPathCapacity wide
// characters that receive the paths. Returns 1 when the copy was made, 0
// otherwise (a null or empty source leaves both buffers untouched).
int MakeWorkingCopy(const wchar_t* sourcePath, wchar_t* folder, wchar_t* copy);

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
    bool made() const { return made_; }
    const wchar_t* path() const { return copy_; }
    const wchar_t* folder() const { return folder_; }
    void RemoveFolderOnExit() { removeFolder_ = true; }
    // The copy is deleted by someone else from here on (a handle opened with
    // delete-on-close); the folder is still removed as asked.
    void HandOver() { deleteCopy_ = false; }
    // The copy stays in the folder after this owner (a kept document holds
    // it), so the folder cannot be removed: no removal is tried.
    void StaysInFolder() { folderStays_ = true; }

private:
    wchar_t folder_[kPathCapacity] = {};
    wchar_t copy_[kPathCapacity] = {};
    bool made_ = false;
    bool removeFolder_ = false;
    bool deleteCopy_ = true;
    bool folderStays_ = false;
};
