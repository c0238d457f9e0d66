#include "pdf/working_copy.h"

#include <shlwapi.h>

namespace {

constexpr wchar_t kFolderName[] = L"morvane";
constexpr int kCopyNames = 100;  // temp00.pdf .. temp99.pdf
// Another process sharing the temporary folder removes the working folder
// whenever it finds it empty; each time that happens between our making the
// folder and our copy, the folder is made again, this many times at most.
constexpr int kFolderRemakes = 16;

// The copy's name is claimed by creating it: CopyFileW with fail-if-exists is
// atomic, so two operations (threads or processes sharing the temporary folder)
// never end up with the same copy.
bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A copy into a folder that was removed meanwhile fails as if a path or a file
// were missing; a missing source fails the same way and is not retried.
bool FolderGone(DWORD error, const wchar_t* sourcePath) {
    if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return false;
    return GetFileAttributesW(sourcePath) != INVALID_FILE_ATTRIBUTES;
}

bool Fits(const wchar_t* folder, const wchar_t* name) {
    return lstrlenW(folder) + 1 + lstrlenW(name) < kPathCapacity;
}

}  // namespace

int MakeWorkingCopy(const wchar_t* sourcePath, wchar_t* folder, wchar_t* copy) {
    if (!sourcePath || !*sourcePath) return 0;

    DWORD tempLength = GetTempPathW(kPathCapacity, folder);
    if (tempLength == 0 || tempLength >= static_cast<DWORD>(kPathCapacity)) return 0;
    if (!Fits(folder, kFolderName)) return 0;
    if (!PathCombineW(folder, folder, kFolderName)) return 0;
    CreateDirectoryW(folder, nullptr);  // may already exist

    int remakes = 0;
    for (int number = 0; number < kCopyNames; ++number) {
        wchar_t name[16];
        wsprintfW(name, L"temp%02d.pdf", number);
        if (!Fits(folder, name)) return 0;
        if (!PathCombineW(copy, folder, name)) return 0;
        bool last = number == kCopyNames - 1;
        if (!last && PathFileExistsW(copy)) continue;

        // With every name taken, the last one is overwritten.
        if (CopyFileW(sourcePath, copy, last ? FALSE : TRUE)) return 1;
        DWORD error = GetLastError();
        if (!last && NameTaken(error)) continue;
        if (remakes < kFolderRemakes && FolderGone(error, sourcePath)) {
            ++remakes;
            CreateDirectoryW(folder, nullptr);
            --number;  // the same name again
            continue;
        }
        return 0;
    }
    return 0;
}

WorkingCopy::~WorkingCopy() {
    if (made_ && deleteCopy_) {
        // A read-only source gives a read-only copy, which DeleteFileW refuses.
        DWORD attributes = GetFileAttributesW(copy_);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(copy_, attributes & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileW(copy_);
    }
    if (made_ && removeFolder_ && !folderStays_) RemoveDirectoryW(folder_);
}

bool WorkingCopy::Make(const wchar_t* sourcePath) {
    if (made_) return false;
    made_ = MakeWorkingCopy(sourcePath, folder_, copy_) == 1;
    return made_;
}
