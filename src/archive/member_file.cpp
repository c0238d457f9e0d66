#include "archive/member_file.h"

#include <shlwapi.h>

#include "archive/made_folders.h"
#include "pages/render.h"
#include "win/handles.h"

namespace morvane {

namespace {

HANDLE CreateNewFile(const wchar_t* path) {
    return CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Outcome WriteMemberFile(DocumentWork& document, const ArchiveEntryW& member, const wchar_t* destFolder) {
    HLOCAL rendered = nullptr;
    Outcome rc = RenderPageImage(document, member.position, &rendered);
    if (rc != Outcome::kDone) return rc;
    win::UniqueLocal image(rendered);  // freed on every path below

    if (!destFolder) return Outcome::kWriteError;
    // The member name is terminated within its 200-character field.
    wchar_t name[200];
    lstrcpynW(name, member.filename, 200);
    if (lstrlenW(destFolder) + 1 + lstrlenW(name) >= MAX_PATH) return Outcome::kWriteError;
    wchar_t target[MAX_PATH];
    if (!PathCombineW(target, destFolder, name)) return Outcome::kWriteError;

    SIZE_T size = LocalSize(image.get());
    if (size > MAXDWORD) return Outcome::kWriteError;  // a BMP image cannot be that long
    // A folder that is not there yet is made, every missing level, when the
    // file goes into the folder named: the join tidies "." and ".." away, and
    // may drop a relative folder's leading ".." (Wine's drops "..\..\"), which
    // would lead it elsewhere. The levels made go again (after the file)
    // unless the whole image is written.
    MadeFolders made;
    win::UniqueFile file(CreateNewFile(target));
    if (!file.valid() && GetLastError() == ERROR_PATH_NOT_FOUND && made.MakeFolderOf(target, destFolder))
        file.reset(CreateNewFile(target));
    if (!file.valid()) return Outcome::kWriteError;
    DWORD written = 0;
    bool whole = WriteFile(file.get(), image.get(), static_cast<DWORD>(size), &written, nullptr) && written == size;
    // A file system may report a deferred write error only when the file is
    // closed (a network share, a quota): the close is part of the write.
    bool closed = CloseHandle(file.release()) != FALSE;
    if (!whole || !closed) {
        // A cut-short image is worse than none: the file goes again.
        DeleteFileW(target);
        return Outcome::kWriteError;
    }
    made.Keep();
    return Outcome::kDone;
}

}  // namespace morvane
