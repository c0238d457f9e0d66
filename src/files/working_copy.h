// The working copy: every operation that needs a document copies the source
// file into "morvane" under the temporary folder and lets the engine open only
// that copy, never the host's file.
//
// A copy belongs to the one piece of work that made it. Its name is claimed by
// creating the file (creation fails when the name exists, and the next name is
// tried), and from its creation until it is deleted the copy is held open in a
// way that lets no other process write or delete it. A copy that can be
// deleted is therefore held by nobody; once it was last written longer ago
// than the grace period it was left behind by a process that has gone
// (earlier releases leave a copy unheld for a moment before they open it, and
// for as long as their password prompt waits for the user), and
// RemoveLeftoverCopies takes it away.
#pragma once
#include <windows.h>

#include "files/source_file.h"
#include "win/handles.h"

namespace morvane {

constexpr int kPathCapacity = MAX_PATH;  // 260, terminator included
// temp00.pdf .. temp99.pdf; while all of them are in use, temp100.pdf and on,
// up to this many names in all.
constexpr int kCopyNameLimit = 100000;

// How the engine reads the copy.
enum class EngineReads {
    // Through the copy's own handle (the engine's read callback): the copy is
    // opened delete-on-close, so the system deletes it when the handle closes,
    // also when the process ends without cleaning up.
    kThroughHandle,
    // By the copy's path: held open sharing reading only (the engine opens it
    // alongside), deleted by path at the end.
    kByPath,
};

// A copy nobody holds is taken for a leftover only once everything about it
// was written longer ago than this: a day, so that a prompt of an earlier
// release left up overnight can still be answered. A killed host's copy stays
// that long, and goes at the first request after.
constexpr ULONGLONG kLeftoverGraceSeconds = 24ull * 60 * 60;

// The working folder (GetTempPathW joined with "morvane") into folder, a
// buffer of kPathCapacity characters; false when it does not fit.
bool WorkingFolderPath(wchar_t* folder);

// Deletes every copy in folder that nobody holds and that was last written
// longer ago than the grace period: the leftovers of processes that have
// gone. Copies in use, here or in another process, refuse deletion and stay,
// and so does a copy written within the grace period, which a process may
// still open.
// ours, when given, names the copies this process holds (their deletion is
// not tried: under Wine each refusal costs a request to the server). at, when
// given, is the time that the copies' age is told from instead of the clock's.
// True when a copy of another process stayed.
bool RemoveLeftoverCopies(const wchar_t* folder, bool (*ours)(const wchar_t* path) = nullptr,
                          const FILETIME* at = nullptr);

// RemoveLeftoverCopies on the working folder, only where it can find
// something. kBeforeNewCopy: a copy is about to be made. kWhenDue: at most
// once every two seconds (GetTickCount64), so that a killed host's copy goes
// at a request of any kind soon after its grace period. Either is skipped
// when the folder's last-write time is what it was at the last sweep, that
// time was two seconds old when read, the folder's file system stamps it on
// every entry made (a local NTFS or ReFS volume; under Wine ext4 and tmpfs
// do), and the last sweep left no other process's copy held nor one whose
// grace period has run out since. Call under the
// document lock; a sweep of another folder (the temporary folder changed)
// is never skipped.
enum class Sweep { kWhenDue, kBeforeNewCopy };
void SweepLeftovers(bool (*ours)(const wchar_t* path), Sweep need);

// The working folder and the copy block a load of the module keeps (the
// folder left in place between requests, so that a request does not make
// and remove it each time): the folder folder is the one used now (made when
// missing; one used before it goes when empty). At unload, with no request
// running, EndWorkingFiles frees the block and removes the folder when it
// is empty; nothing of the module's is left after the host exits.
void UseWorkingFolder(const wchar_t* folder);
void EndWorkingFiles();
// At process exit, when threads the exit ended may have held anything: the
// working folder removed when it is empty (a kept copy still open, or one a
// request was making, keeps it), taking no lock and freeing nothing.
void RemoveWorkingFolderAtExit();

// Owns one working copy. The destructor deletes the copy; the working folder
// stays (UseWorkingFolder). Declare
// it before the engine owners so that the document is closed before its copy
// is deleted.
class WorkingCopy {
public:
    WorkingCopy() = default;
    WorkingCopy(const WorkingCopy&) = delete;
    WorkingCopy& operator=(const WorkingCopy&) = delete;
    WorkingCopy(WorkingCopy&& o) noexcept;
    WorkingCopy& operator=(WorkingCopy&& o) noexcept;
    ~WorkingCopy() { Delete(); }

    // Creates the working folder when it is missing, claims the first free
    // name and copies the source into it from the source's own handle: the
    // source's size as that handle told it (less if the file shrank since),
    // so that the copy is the file whose size and identity were read. The
    // copy carries the source's last-write time. False when no copy was made
    // (nothing is left behind then; the folder, if just made, stays).
    bool Make(const SourceFile& source, EngineReads reads);
    bool made() const { return hold_.valid(); }
    // The last Make failed for want of memory to copy through.
    bool lackedMemory() const { return lackedMemory_; }
    const wchar_t* path() const { return copy_; }
    const wchar_t* folder() const { return folder_; }
    HANDLE handle() const { return hold_.get(); }   // read access
    ULONGLONG size() const { return size_; }        // the bytes copied

private:
    void Delete();

    wchar_t folder_[kPathCapacity] = {};
    wchar_t copy_[kPathCapacity] = {};
    win::UniqueFile hold_;
    ULONGLONG size_ = 0;
    EngineReads reads_ = EngineReads::kByPath;
    bool lackedMemory_ = false;
};

}  // namespace morvane
