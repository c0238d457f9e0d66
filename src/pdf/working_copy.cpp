#include "pdf/working_copy.h"

#include <shlwapi.h>

namespace {

constexpr char kFolderName[] = "morvane";
constexpr int kCopyNames = 100;  // temp00.pdf .. temp99.pdf

// The copy's name is claimed by creating it: CopyFileW with fail-if-exists is
// atomic, so two operations (threads or processes sharing the temporary folder)
// never end up with the same copy.
bool NameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

int MakeWorkingCopy(const wchar_t* sourcePath, char* folder, char* copy) {
    if (!sourcePath || !*sourcePath) return 0;

    DWORD tempLength = GetTempPathA(kPathCapacity, folder);
    if (tempLength == 0 || tempLength >= static_cast<DWORD>(kPathCapacity)) return 0;
    if (lstrlenA(folder) + 1 + lstrlenA(kFolderName) >= kPathCapacity) return 0;
    if (!PathCombineA(folder, folder, kFolderName)) return 0;
    CreateDirectoryA(folder, nullptr);  // may already exist

    for (int number = 0; number < kCopyNames; ++number) {
        char name[kPathCapacity];
        wsprintfA(name, "temp%02d.pdf", number);
        if (lstrlenA(folder) + 1 + lstrlenA(name) >= kPathCapacity) return 0;
        if (!PathCombineA(copy, folder, name)) return 0;
        bool last = number == kCopyNames - 1;
        if (!last && PathFileExistsA(copy)) continue;

        wchar_t wideCopy[kPathCapacity];
        if (MultiByteToWideChar(CP_THREAD_ACP, 0, copy, -1, wideCopy, kPathCapacity) == 0) return 0;
        // With every name taken, the last one is overwritten.
        if (CopyFileW(sourcePath, wideCopy, last ? FALSE : TRUE)) return 1;
        if (last || !NameTaken(GetLastError())) return 0;
    }
    return 0;
}

WorkingCopy::~WorkingCopy() {
    if (made_) {
        // A read-only source gives a read-only copy, which DeleteFileA refuses.
        DWORD attributes = GetFileAttributesA(copy_);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(copy_, attributes & ~FILE_ATTRIBUTE_READONLY);
        DeleteFileA(copy_);
    }
    if (made_ && removeFolder_) RemoveDirectoryA(folder_);
}

bool WorkingCopy::Make(const wchar_t* sourcePath) {
    if (made_) return false;
    made_ = MakeWorkingCopy(sourcePath, folder_, copy_) == 1;
    return made_;
}
