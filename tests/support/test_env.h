// Where the test programs find the module, the engine and the fixtures: all
// beside the test program itself (the build's bin folder). No test loads the
// module from there: its settings file there is the one a user edits for the
// main job. Each test program loads copies of its own, with settings files of
// its own, in its own temporary folder.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "host/plugin_api.h"

namespace testenv {

// The sizes of the interface's member records in this build's architecture,
// as a host reads them: 848 (wide) and 448 (narrow) bytes in a 64-bit
// process, 828 and 428 in a 32-bit one.
#ifdef _WIN64
constexpr size_t kWideRecordBytes = 848;
constexpr size_t kNarrowRecordBytes = 448;
#else
constexpr size_t kWideRecordBytes = 828;
constexpr size_t kNarrowRecordBytes = 428;
#endif

// Each test program gets a temporary folder of its own (TMP and TEMP point to it
// from process start, and it is deleted at exit), so the module's working folder
// "morvane" under it is never shared with another test program running at once.
// Its name, mvproc-<process id>-<n>, is one no other program has had: the
// first n for which the folder could be made. The owner's mark in it (kOwnerMark)
// is held open, and cannot be deleted, while the program runs; what stays at
// exit (Wine keeps the engine mapped to the end) stays with the mark, which then
// nobody holds: the start of the next run removes such folders, and only those.
std::wstring PrivateTemp();                  // no trailing backslash
constexpr wchar_t kOwnerMark[] = L"owner.lock";
// The temporary folder the program was started with, the one its private
// folder is in (no trailing backslash): a program started with it as TMP
// takes a folder of its own beside this one's, as if started by itself.
std::wstring StartingTemp();

std::wstring BinDir();                       // ends with a backslash
// bin\morvane.sph (bin\morvane.spi in x86): only to be copied (CopyModuleTo), never loaded.
std::wstring BuiltModulePath();
std::wstring Fixture(const wchar_t* name);   // bin\fixtures\<name>
// A copy of the module in a folder of this program's own, so that its settings
// file (beside it) is neither the user's nor shared with other test programs
// running at once. Its engine (kEngineFileName) is put beside it, where the
// module looks for it. Made once per process. The module is a copy of its own (CopyModuleTo);
// the engine is a hard link where the file system allows, so the folder that
// Wine cannot remove at exit (the engine stays mapped) costs no space until the
// next run removes it.
std::wstring PrivateModuleCopy();
// The module and its engine into folder (which exists), as PrivateModuleCopy
// does; gives the module's path there, or empty when they could not be put there.
std::wstring PutModuleInto(const std::wstring& folder);
// A copy of the built module at path: a file of its own, never a hard link.
// To the Wine server, links are one file: one cannot be deleted while any
// program has the module loaded (its folder stays behind), and while any
// program merely has the file open, deleting a link only marks it, and the
// name goes whenever that program lets go of the file, perhaps just as the
// folder's own program loads from it (the loader's error 126).
bool CopyModuleTo(const std::wstring& path);
// A hard link at to of the file from, or a copy where no link can be made.
// Not for the module (CopyModuleTo).
bool LinkOrCopy(const std::wstring& from, const std::wstring& to);
std::wstring PrivateSettingsPath();          // the .ini beside that copy
// Writes settings (the text of an .ini file) beside the private copy and loads it.
bool LoadPrivateModule(PluginApi& api, const std::string& settings);
std::string Narrow(const std::wstring& s, UINT codePage = CP_ACP);
std::wstring Widen(const std::string& s, UINT codePage = CP_ACP);
// The calling thread's user interface is Japanese (under Wine: LC_MESSAGES).
inline bool JapaneseInterface() { return PRIMARYLANGID(GetThreadUILanguage()) == LANG_JAPANESE; }
std::vector<unsigned char> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const void* data, size_t size);
// bytes written to path, opened as creation says (CREATE_ALWAYS, OPEN_EXISTING
// to write over the file in place, CREATE_NEW), every sharing allowed, and its
// last-write time then set to lastWrite. False when a step fails.
bool WriteFileWithTime(const std::wstring& path, const std::string& bytes, const FILETIME& lastWrite,
                       DWORD creation = CREATE_ALWAYS);
// The bytes of a block the module handed over, and the block freed.
std::string TakeLocal(HLOCAL block);
bool FileExists(const std::wstring& path);
// Names of the files (not folders) in dir, sorted; empty when dir does not exist.
std::vector<std::wstring> FilesIn(const std::wstring& dir);
// Working copies left in this program's working folder.
// A child program's temporary folder, handed down in the environment variable
// name: true, with TMP and TEMP set to it, when name is set; false (the
// program was not started as that child) when not.
bool TakeTempFolderFrom(const wchar_t* name, std::wstring* folder);
// What is left in dir once it is empty or ms have passed: the system closes
// the handles of a process that died a moment after it has gone.
std::vector<std::wstring> FilesLeftIn(const std::wstring& dir, DWORD ms = 5000);
inline std::vector<std::wstring> WorkingFiles() { return FilesIn(PrivateTemp() + L"\\morvane"); }

// Runs a program to its end: commandLine as a whole, in folder cwd (empty:
// this program's own), with stdIn, stdOut and stdErr as its standard handles
// (inheritable, or null). Under a busy Wine a process start now and then fails
// with an internal error; it is tried again, as a real host would. False when
// it could not be started at all; *status receives its exit code.
// This test program started again with only the cases gtestFilter names, in
// the environment as it stands now: its process handle (the caller closes it)
// and the id of its first thread. A null process handle, with a failure
// added to the running test, when it could not be started.
struct ChildProgram {
    HANDLE process = nullptr;
    DWORD thread = 0;
};
ChildProgram StartThisProgram(const wchar_t* gtestFilter);
// Waits up to ms for child to end (ended by force, with a failure added, when
// it does not) and closes its handle: its exit code.
DWORD FinishChild(ChildProgram& child, DWORD ms = 180000);

bool RunProgram(const std::wstring& commandLine, const std::wstring& cwd, HANDLE stdIn, HANDLE stdOut,
                HANDLE stdErr, DWORD* status);

// A fresh empty folder under the temporary folder, deleted with its content.
// When none can be made (the temporary folder cannot be written) the test
// fails, and path() names a folder that does not exist.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::wstring& path() const { return path_; }   // no trailing backslash
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
    bool made_ = false;
};

// Deletes the folder and everything in it, but for the temporary folders of
// test programs still running (OwnerAlive), which it leaves as they are.
void DeleteTree(const std::wstring& path);
// The folder is the temporary folder of a test program that is still running:
// it holds the owner's mark (kOwnerMark), which then cannot be read beside the
// owner's writing.
bool OwnerAlive(const std::wstring& folder);

// The folder named by the environment variable (set by the test set-up for a
// small file system it mounts), or empty when the variable is not set or the
// folder is not there (the file system could not be mounted).
std::wstring MountedFolder(const wchar_t* variable);

// The environment variable's value, or empty when it is not set (or longer
// than a path).
std::wstring EnvValue(const wchar_t* variable);

// Makes folder this process's temporary folder (TMP and TEMP), for the module
// and for programs started from here.
void UseTemp(const std::wstring& folder);

// size bytes that end right before a PAGE_NOACCESS page, so any overrun faults.
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    void* data() const { return data_; }
    template <class T> T* as() const { return static_cast<T*>(data_); }
    size_t size() const { return size_; }

private:
    void* base_ = nullptr;
    void* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace testenv
