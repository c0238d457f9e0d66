#include "files/native_file.h"

#include <winternl.h>

#include <cstddef>

namespace morvane {

namespace {

struct IoStatus {
    ULONG_PTR status;  // NTSTATUS or a pointer, in one pointer-sized field
    ULONG_PTR information;
};
static_assert(sizeof(IoStatus) == 2 * sizeof(void*), "IO_STATUS_BLOCK");

struct NetworkOpenInformation {  // FILE_NETWORK_OPEN_INFORMATION
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER allocationSize;
    LARGE_INTEGER endOfFile;
    ULONG fileAttributes;
};
static_assert(sizeof(NetworkOpenInformation) == 56, "FILE_NETWORK_OPEN_INFORMATION");
static_assert(offsetof(NetworkOpenInformation, endOfFile) == 40, "FILE_NETWORK_OPEN_INFORMATION");
static_assert(offsetof(NetworkOpenInformation, fileAttributes) == 48, "FILE_NETWORK_OPEN_INFORMATION");
static_assert(sizeof(OBJECT_ATTRIBUTES) == (sizeof(void*) == 8 ? 48 : 24), "OBJECT_ATTRIBUTES");
static_assert(sizeof(UNICODE_STRING) == (sizeof(void*) == 8 ? 16 : 8), "UNICODE_STRING");

typedef LONG(NTAPI* QueryInfoFn)(HANDLE file, IoStatus* status, void* out, ULONG length, int infoClass);
typedef LONG(NTAPI* QueryAttributesFn)(const OBJECT_ATTRIBUTES* object, NetworkOpenInformation* out);
typedef BOOLEAN(NTAPI* DosToNtFn)(const wchar_t* dosPath, UNICODE_STRING* ntPath, wchar_t** filePart, void* relative);
typedef void(NTAPI* FreeStringFn)(UNICODE_STRING* string);
typedef LONG(NTAPI* ReadFn)(HANDLE file, HANDLE event, void* apc, void* apcContext, IoStatus* status, void* buffer,
                            ULONG length, LARGE_INTEGER* offset, ULONG* key);

struct VolumeFullSize {  // FILE_FS_FULL_SIZE_INFORMATION
    LARGE_INTEGER totalUnits;
    LARGE_INTEGER callerAvailableUnits;
    LARGE_INTEGER actualAvailableUnits;
    ULONG sectorsPerUnit;
    ULONG bytesPerSector;
};
static_assert(sizeof(VolumeFullSize) == 32, "FILE_FS_FULL_SIZE_INFORMATION");
static_assert(offsetof(VolumeFullSize, sectorsPerUnit) == 24, "FILE_FS_FULL_SIZE_INFORMATION");

constexpr LONG kStatusEndOfFile = static_cast<LONG>(0xC0000011);
constexpr LONG kStatusPending = 0x00000103;

struct Ntdll {
    QueryInfoFn queryFile = nullptr;
    QueryInfoFn queryVolume = nullptr;
    QueryAttributesFn queryAttributes = nullptr;
    DosToNtFn dosToNt = nullptr;
    FreeStringFn freeString = nullptr;
    ReadFn read = nullptr;
};

template <typename Fn>
void Find(HMODULE ntdll, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// Found once, by the first call that needs them (no C++ start-up code: plain
// data and the system's one-time initialisation).
Ntdll g_calls;
INIT_ONCE g_callsFound = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK FindCalls(INIT_ONCE*, void*, void**) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return TRUE;
    Find(ntdll, "NtQueryInformationFile", &g_calls.queryFile);
    Find(ntdll, "NtQueryVolumeInformationFile", &g_calls.queryVolume);
    Find(ntdll, "NtQueryFullAttributesFile", &g_calls.queryAttributes);
    Find(ntdll, "RtlDosPathNameToNtPathName_U", &g_calls.dosToNt);
    Find(ntdll, "RtlFreeUnicodeString", &g_calls.freeString);
    Find(ntdll, "NtReadFile", &g_calls.read);
    return TRUE;
}

const Ntdll& Calls() {
    InitOnceExecuteOnce(&g_callsFound, FindCalls, nullptr, nullptr);
    return g_calls;
}

}  // namespace

bool QueryByPath(const wchar_t* path, PathAttributes* attributes) {
    const Ntdll& nt = Calls();
    if (!path || !*path || !nt.queryAttributes || !nt.dosToNt || !nt.freeString) return false;
    UNICODE_STRING ntPath = {};
    if (!nt.dosToNt(path, &ntPath, nullptr, nullptr)) return false;
    OBJECT_ATTRIBUTES object = {};
    object.Length = sizeof object;
    object.ObjectName = &ntPath;
    object.Attributes = OBJ_CASE_INSENSITIVE;
    NetworkOpenInformation info = {};
    const LONG status = nt.queryAttributes(&object, &info);
    nt.freeString(&ntPath);
    if (status < 0) return false;
    attributes->creation = info.creationTime.QuadPart;
    attributes->lastWrite = info.lastWriteTime.QuadPart;
    attributes->changeTime = info.changeTime.QuadPart;
    attributes->size = static_cast<ULONGLONG>(info.endOfFile.QuadPart);
    attributes->attributes = info.fileAttributes;
    return true;
}

bool ReadAt(HANDLE file, void* buffer, DWORD size, ULONGLONG offset, DWORD* got) {
    *got = 0;
    const Ntdll& nt = Calls();
    if (!nt.read) return false;
    IoStatus io = {};
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    LONG status = nt.read(file, nullptr, nullptr, nullptr, &io, buffer, size, &at, nullptr);
    if (status == kStatusPending) {  // not on a handle opened for synchronous reads; waited for all the same
        WaitForSingleObject(file, INFINITE);
        status = static_cast<LONG>(io.status);
    }
    if (status == kStatusEndOfFile) return true;
    if (status < 0) return false;
    *got = static_cast<DWORD>(io.information);
    return true;
}

bool QueryFile(HANDLE file, int infoClass, void* out, ULONG length) {
    const Ntdll& nt = Calls();
    IoStatus io = {};
    return nt.queryFile && nt.queryFile(file, &io, out, length, infoClass) >= 0;
}

bool QueryVolume(HANDLE file, int infoClass, void* out, ULONG length) {
    const Ntdll& nt = Calls();
    IoStatus io = {};
    return nt.queryVolume && nt.queryVolume(file, &io, out, length, infoClass) >= 0;
}

bool QueryFreeBytes(HANDLE file, ULONGLONG* free) {
    VolumeFullSize size = {};
    if (!QueryVolume(file, kFileFsFullSizeInformation, &size, sizeof size)) return false;
    *free = static_cast<ULONGLONG>(size.callerAvailableUnits.QuadPart) * size.sectorsPerUnit * size.bytesPerSector;
    return true;
}

}  // namespace morvane
