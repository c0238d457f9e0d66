/*
 * Gives a test program its own temporary folder, a private copy of the module with its settings
 * file, and helpers for files, text, child programs and guarded memory. The folder is claimed
 * before main, and TMP and TEMP are pointed at it, so scratch folders and the module copy land
 * inside it. A mark file held open shows other programs that the folder is in use, and DeleteTree
 * leaves a folder alone while its mark is held. The module copy is made once, at first use, and
 * its settings are written before it is loaded.
 */
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include "interface/module_file.h"

using namespace morvane;

namespace testenv {

namespace {

// This program's own temporary folder, claimed as the module claims its
// copies. A process id alone is no name of its own: Wine hands freed ids out
// again (and a new server the same ones from the start) while the folders of
// ended programs are still there. CreateDirectoryW makes a name only one
// program can have (a name that exists, whoever made it, is passed over), and
// the owner's mark in it is held open, not to be deleted, for the program's
// whole life. Nothing here deletes a folder it did not claim itself. At exit
// the program deletes what it can and closes its mark; what Wine still holds
// then (the engine stays loaded until the process is gone) stays behind with
// the mark, which nobody holds any longer: the sign for the start of the next
// run that the folder's owner has ended (tests/support/ctest_fixtures.sh).
struct PrivateTempFolder {
    std::wstring path;
    std::wstring started;  // the temporary folder the program was started with
    HANDLE mark = INVALID_HANDLE_VALUE;

    PrivateTempFolder() {
        wchar_t temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends the path with a backslash, which n - 1 drops: "C:\Temp\" gives n = 8
        // and "C:\Temp" is kept. A result of MAX_PATH or more means the buffer was too small.
        started = n > 0 && n < MAX_PATH ? std::wstring(temp, n - 1) : std::wstring();
        constexpr unsigned kAttempts = 1000;
        DWORD error = ERROR_ALREADY_EXISTS;
        for (unsigned attempt = 0; attempt < kAttempts && path.empty(); ++attempt) {
            wchar_t name[64];
            swprintf(name, 64, L"mvproc-%lu-%u", GetCurrentProcessId(), attempt);
            const std::wstring folder = started + L"\\" + name;
            if (!CreateDirectoryW(folder.c_str(), nullptr)) {
                error = GetLastError();
                if (error != ERROR_ALREADY_EXISTS) break;
                continue;
            }
            // Sharing for reading only keeps others from deleting the mark or opening it for
            // writing while this handle is open. OwnerAlive relies on that.
            mark = CreateFileW((folder + L"\\" + kOwnerMark).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (mark != INVALID_HANDLE_VALUE) {
                path = folder;
                break;
            }
            // A folder that is gone again at once is passed over too; any other
            // failure ends the attempt.
            error = GetLastError();
            RemoveDirectoryW(folder.c_str());
            if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) break;
        }
        if (path.empty()) {
            // Before main: no test can report it. Loudly, then, and at once.
            fwprintf(stderr, L"no temporary folder of its own could be made under %ls (error %lu)\n", started.c_str(),
                     error);
            fflush(stderr);
            // Going on would let the tests write into the shared temporary folder.
            ExitProcess(1);
        }
        // From here on GetTempPathW gives the private folder, in this program and in children that
        // inherit its environment.
        UseTemp(path);
    }

    ~PrivateTempFolder() {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        bool others = false;
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = fd.cFileName;
                // The mark is kept until everything else has been dealt with, so the folder counts
                // as owned during the clean-up.
                if (name == L"." || name == L".." || name == kOwnerMark) continue;
                const std::wstring child = path + L"\\" + name;
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    DeleteTree(child);
                else
                    DeleteFileW(child.c_str());
                // Deleting can fail on a file still in use, and DeleteTree passes over a folder
                // whose owner is alive, so the test is whether the name is still there.
                others = others || FileExists(child);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        // The handle must be closed before the mark can be deleted, since it was opened without
        // FILE_SHARE_DELETE.
        CloseHandle(mark);
        // When anything is left, the mark stays as well, so the folder can still be recognised as
        // one whose owner has ended.
        if (!others && DeleteFileW((path + L"\\" + kOwnerMark).c_str())) RemoveDirectoryW(path.c_str());
    }
};

// Built on the first call, so a static initialiser of another source file that asks for the folder
// before g_tempReady is set still gets a claimed one.
PrivateTempFolder& TheTemp() {
    static PrivateTempFolder folder;
    return folder;
}

// Set up before main runs, so the whole program sees its own folder.
const bool g_tempReady = (TheTemp(), true);

}  // namespace

std::wstring PrivateTemp() { return TheTemp().path; }

std::wstring StartingTemp() { return TheTemp().started; }

std::wstring BinDir() {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n);
    // The trailing backslash is kept, so callers append a file name directly.
    return path.substr(0, path.find_last_of(L'\\') + 1);
}

std::wstring BuiltModulePath() { return BinDir() + kModuleFileName; }

std::wstring Fixture(const wchar_t* name) { return BinDir() + L"fixtures\\" + name; }

bool LinkOrCopy(const std::wstring& from, const std::wstring& to) {
    // CreateHardLinkW fails on a name that exists, so the old file goes first. The copy is the
    // fallback, for instance when the two paths are on different volumes.
    DeleteFileW(to.c_str());
    return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) || CopyFileW(from.c_str(), to.c_str(), FALSE);
}

bool CopyModuleTo(const std::wstring& path) { return CopyFileW(BuiltModulePath().c_str(), path.c_str(), FALSE) != 0; }

std::wstring PutModuleInto(const std::wstring& folder) {
    const std::wstring path = folder + std::wstring(L"\\") + kModuleFileName;
    // The module takes its engine from its own folder.
    if (!CopyModuleTo(path) || !LinkOrCopy(BinDir() + kEngineFileName, folder + L"\\" + kEngineFileName))
        return std::wstring();
    return path;
}

std::wstring PrivateModuleCopy() {
    // The static runs the copying once, however many callers or threads ask. After a failure the
    // path is still returned, and later calls neither try again nor report it again.
    static const std::wstring copy = [] {
        std::wstring dir = PrivateTemp() + L"\\plugin";
        if (!CreateDirectoryW(dir.c_str(), nullptr) || PutModuleInto(dir).empty())
            ADD_FAILURE() << "cannot put the module into " << Narrow(dir) << " (error " << GetLastError() << ")";
        return dir + std::wstring(L"\\") + kModuleFileName;
    }();
    return copy;
}

bool LoadPrivateModule(PluginApi& api, const std::string& settings) {
    // The settings go first, so they are in place when the module loads; if they cannot be
    // written, the module is not loaded.
    return WriteFileBytes(PrivateSettingsPath(), settings.data(), settings.size()) &&
           api.Load(PrivateModuleCopy().c_str());
}

std::wstring PrivateSettingsPath() {
    std::wstring path = PrivateModuleCopy();
    // Swaps the last four characters, a dot and a three-letter extension, for ".ini", so the
    // settings file stands beside the module copy under the same base name.
    return path.substr(0, path.size() - 4) + L".ini";
}

std::string Narrow(const std::wstring& s, UINT codePage) {
    // A length of -1 makes the count include the terminating null: "abc" gives n = 4, and the
    // resize below cuts the result to 3. A failed conversion gives n = 0 and ends as an empty
    // string.
    int n = WideCharToMultiByte(codePage, 0, s.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 1, '\0');
    WideCharToMultiByte(codePage, 0, s.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

std::wstring Widen(const std::string& s, UINT codePage) {
    int n = MultiByteToWideChar(codePage, 0, s.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(codePage, 0, s.c_str(), -1, &out[0], n);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

// An empty result can mean an empty file, a missing one or a failed read; callers that must tell
// them apart need another check.
std::vector<unsigned char> ReadFileBytes(const std::wstring& path) {
    std::vector<unsigned char> data;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    LARGE_INTEGER size;
    if (GetFileSizeEx(f, &size)) {
        data.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // A short read counts as a failure, so part of a file is never returned as if it were the
        // whole.
        if (!data.empty() && (!ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) ||
                              got != data.size()))
            data.clear();
    }
    CloseHandle(f);
    return data;
}

// Takes ownership of the block: it is freed here, and the caller must not use it again. The length
// is what LocalSize reports.
std::string TakeLocal(HLOCAL block) {
    std::string bytes(static_cast<const char*>(block), LocalSize(block));
    LocalFree(block);
    return bytes;
}

bool WriteFileBytes(const std::wstring& path, const void* data, size_t size) {
    // Replaces what the file held. With no sharing, the open fails while another handle has the
    // file open for reading or writing.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(f, data, static_cast<DWORD>(size), &put, nullptr) && put == size;
    CloseHandle(f);
    return ok;
}

bool WriteFileWithTime(const std::wstring& path, const std::string& bytes, const FILETIME& lastWrite,
                       DWORD creation) {
    // Sharing everything lets the file be rewritten while others hold it open, as far as their own
    // sharing allows. The caller's creation value decides whether an existing file is truncated,
    // kept or refused.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, creation, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    // The time is set after the write, through the same handle, because writing would itself move
    // the last write time on.
    bool ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size() &&
              SetFileTime(f, nullptr, nullptr, &lastWrite);
    CloseHandle(f);
    return ok;
}

bool TakeTempFolderFrom(const wchar_t* name, std::wstring* folder) {
    wchar_t temp[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, temp, MAX_PATH);
    // Zero means unset or empty; MAX_PATH or more means the value did not fit. In both cases
    // neither the environment nor *folder is changed.
    if (length == 0 || length >= MAX_PATH) return false;
    SetEnvironmentVariableW(L"TMP", temp);
    SetEnvironmentVariableW(L"TEMP", temp);
    *folder = temp;
    return true;
}

std::vector<std::wstring> FilesLeftIn(const std::wstring& dir, DWORD ms) {
    // Gives files that are still being closed or deleted up to ms to go. With ms = 0 the folder is
    // looked at once; an empty folder returns without any wait.
    const ULONGLONG until = GetTickCount64() + ms;
    std::vector<std::wstring> left = FilesIn(dir);
    while (!left.empty() && GetTickCount64() < until) {
        Sleep(50);
        left = FilesIn(dir);
    }
    return left;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // Sorted, so that comparisons do not depend on the order in which the file system lists names.
    std::sort(names.begin(), names.end());
    return names;
}

ChildProgram StartThisProgram(const wchar_t* gtestFilter) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring commandLine = std::wstring(L"\"") + exe + L"\" --gtest_filter=" + gtestFilter;
    // CreateProcessW may write into the command line it is given, so it gets a writable,
    // null-terminated copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ChildProgram child;
    if (CreateProcessW(exe, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // Only the process handle is kept, and FinishChild closes it. The thread id remains usable
        // for finding the child's windows.
        CloseHandle(pi.hThread);
        child.process = pi.hProcess;
        child.thread = pi.dwThreadId;
    } else {
        ADD_FAILURE() << "CreateProcessW: " << GetLastError();
    }
    return child;
}

// Returns the exit code, or STILL_ACTIVE when there is no process, as after a failed start or a
// second call on the same child.
DWORD FinishChild(ChildProgram& child, DWORD ms) {
    DWORD code = STILL_ACTIVE;
    if (!child.process) return code;
    if (WaitForSingleObject(child.process, ms) == WAIT_TIMEOUT) {
        ADD_FAILURE() << "a child did not finish";
        TerminateProcess(child.process, 1);
        // TerminateProcess returns before the process has ended, so a second wait is needed for
        // the exit code to be final.
        WaitForSingleObject(child.process, 10000);
    }
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
    child.process = nullptr;
    return code;
}

bool RunProgram(const std::wstring& commandLine, const std::wstring& cwd, HANDLE stdIn, HANDLE stdOut,
                HANDLE stdErr, DWORD* status) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // One given handle is enough to replace all three streams and to switch on inheritance, so the
    // handles passed must be inheritable ones.
    bool handles = stdIn || stdOut || stdErr;
    if (handles) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = stdIn;
        si.hStdOutput = stdOut;
        si.hStdError = stdErr;
    }
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    PROCESS_INFORMATION pi = {};
    bool started = false;
    // A start that fails is tried up to five times, 200 ms apart. *status is written only once a
    // program has started and ended.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, handles, 0, nullptr,
                                 cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
        if (!started) Sleep(200);
    }
    if (!started) return false;
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool OwnerAlive(const std::wstring& folder) {
    // A living owner holds the mark open for writing, which this open does not share, so it fails
    // with a sharing violation. A mark that opens, or is missing, means no owner is alive.
    HANDLE f = CreateFileW((folder + L"\\" + kOwnerMark).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(f);
    return false;
}

void DeleteTree(const std::wstring& path) {
    // Checked again at each level of the recursion, so a claimed folder deeper in the tree
    // survives too, and its parents with it, since RemoveDirectoryW fails on a folder that is not
    // empty.
    if (OwnerAlive(path)) return;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

std::wstring EnvValue(const wchar_t* variable) {
    wchar_t value[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(variable, value, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

void UseTemp(const std::wstring& folder) {
    // GetTempPathW looks at TMP before TEMP; both are set so that code reading either one finds
    // the same folder.
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
}

// Gives the variable's value only if it names an existing folder, and otherwise an empty string,
// so callers have one case to test.
std::wstring MountedFolder(const wchar_t* variable) {
    std::wstring value = EnvValue(variable);
    if (value.empty()) return value;
    DWORD attributes = GetFileAttributesW(value.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::wstring();
    return value;
}

ScratchDir::ScratchDir() {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // A name taken already is passed over; any other failure (the temporary
    // folder missing, full or read-only) ends the attempt.
    constexpr int kAttempts = 1000;
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; attempt < kAttempts && error == ERROR_ALREADY_EXISTS; ++attempt) {
        wchar_t name[64];
        // The process id and a counter shared by all threads keep names apart: process 412 makes
        // mvtest-412-0, then mvtest-412-1. Each retry takes a new number.
        swprintf(name, 64, L"mvtest-%lu-%u", GetCurrentProcessId(), counter++);
        path_ = std::wstring(temp) + name;
        if (CreateDirectoryW(path_.c_str(), nullptr)) {
            made_ = true;
            return;
        }
        error = GetLastError();
    }
    ADD_FAILURE() << "cannot make a scratch folder under " << Narrow(temp) << " (error " << error << ")";
}

ScratchDir::~ScratchDir() {
    // path_ also holds the last name tried when the constructor failed, which may be someone
    // else's folder, so only a folder made here is deleted.
    if (made_) DeleteTree(path_);
}

// Places the buffer so that it ends exactly where an inaccessible page begins: touching even one
// byte past the end faults at once.
GuardedBuffer::GuardedBuffer(size_t size) : size_(size) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    // Whole pages for the data, rounded up, plus one for the guard. With 4096-byte pages, size 100
    // gives 2 pages: the guard starts at offset 4096 and the data at 3996.
    size_t pages = (size + page - 1) / page + 1;
    base_ = VirtualAlloc(nullptr, pages * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    char* guard = static_cast<char*>(base_) + (pages - 1) * page;
    VirtualProtect(guard, page, PAGE_NOACCESS, &old);
    data_ = guard - size;
}

// MEM_RELEASE needs the base address of the allocation and a size of 0, so base_ is kept apart
// from data_.
GuardedBuffer::~GuardedBuffer() { VirtualFree(base_, 0, MEM_RELEASE); }

}  // namespace testenv
