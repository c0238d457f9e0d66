#include "archive/made_folders.h"

#include <cwchar>

#include "interface/names.h"

namespace morvane {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The end of the last separator run before end, or before the last component
// when the path ends in one: where the level above ends. 0 when there is none.
int ParentEnd(const wchar_t* path, int end) {
    while (end > 0 && !IsSeparator(path[end - 1])) --end;
    while (end > 0 && IsSeparator(path[end - 1])) --end;
    return end;
}

// path made full, without separators at its end (a root keeps its own); false
// when it does not fit.
bool FullFolder(const wchar_t* path, wchar_t (&full)[MAX_PATH]) {
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    int end = static_cast<int>(length);
    while (end > 1 && IsSeparator(full[end - 1]) && full[end - 2] != L':') --end;
    full[end] = L'\0';
    return true;
}

// A level ending at end is one a folder can be made for: not empty, not a
// drive ("C:", "\\?\C:"). A share's root ("\\server\share") is refused by the
// system itself.
bool MayMake(const wchar_t* path, int end) { return end > 0 && path[end - 1] != L':'; }

}  // namespace

MadeFolders::~MadeFolders() {
    wchar_t level[MAX_PATH];
    while (count_ > 0) {
        const int end = ends_[--count_];
        wmemcpy(level, path_, end);
        level[end] = L'\0';
        RemoveDirectoryW(level);
    }
}

bool MadeFolders::Make(int end) {
    if (count_ == kMaxLevels) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    wchar_t level[MAX_PATH];
    wmemcpy(level, path_, end);
    level[end] = L'\0';
    if (!CreateDirectoryW(level, nullptr)) return false;
    ends_[count_++] = end;
    return true;
}

bool MadeFolders::MakeFolderOf(const wchar_t* filePath, const wchar_t* named) {
    const size_t length = wcsnlen(filePath, MAX_PATH);
    if (length >= MAX_PATH || count_ > 0) return false;
    wmemcpy(path_, filePath, length + 1);
    // The folder: what stands before the file's name, without separators at its end.
    int end = ParentEnd(path_, static_cast<int>(length));
    if (!MayMake(path_, end)) return false;
    {
        wchar_t folder[MAX_PATH], fullFolder[MAX_PATH], fullNamed[MAX_PATH];
        wmemcpy(folder, path_, end);
        folder[end] = L'\0';
        if (!FullFolder(folder, fullFolder) || !FullFolder(named, fullNamed) ||
            !SameName(fullFolder, fullNamed))
            return false;
    }

    // Up from the folder itself to the first level that is there (or is made
    // now), noting the missing ones; then down, making each.
    int missing[kMaxLevels];
    int count = 0;
    for (;;) {
        if (!MayMake(path_, end)) return false;
        if (Make(end)) break;
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) break;
        if (error != ERROR_PATH_NOT_FOUND || count == kMaxLevels) return false;
        missing[count++] = end;
        end = ParentEnd(path_, end);
    }
    while (count > 0) {
        // Made meanwhile by another extraction into the same new folder: used as found.
        if (!Make(missing[--count]) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

}  // namespace morvane
