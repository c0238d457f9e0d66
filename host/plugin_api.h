// The host's side of the archive plug-in interface ("00AM"): the exported
// functions a plug-in offers, loaded by name, and the records it hands back.
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// The records follow the host's pointer width: 64-bit sizes and time stamp and
// 4 bytes of padding in a 64-bit process, 32-bit ones and no padding in a 32-bit one.
#pragma pack(push, 1)
struct HostEntryW {
    char method[8];
    ULONG_PTR position, compsize, filesize;
#ifdef _WIN64
    int64_t timestamp;
#else
    int32_t timestamp;
#endif
    wchar_t path[200];
    wchar_t filename[200];
    uint32_t crc;
#ifdef _WIN64
    uint8_t reserved[4];
#endif
};
struct HostEntryA {
    char method[8];
    ULONG_PTR position, compsize, filesize;
#ifdef _WIN64
    int64_t timestamp;
#else
    int32_t timestamp;
#endif
    char path[200];
    char filename[200];
    uint32_t crc;
#ifdef _WIN64
    uint8_t reserved[4];
#endif
};
#pragma pack(pop)
#ifdef _WIN64
static_assert(sizeof(HostEntryW) == 848, "wide member record");
static_assert(sizeof(HostEntryA) == 448, "narrow member record");
static_assert(offsetof(HostEntryW, filename) == 440 && offsetof(HostEntryW, crc) == 840, "wide member record");
static_assert(offsetof(HostEntryA, filename) == 240 && offsetof(HostEntryA, crc) == 440, "narrow member record");
#else
static_assert(sizeof(HostEntryW) == 828, "wide member record");
static_assert(sizeof(HostEntryA) == 428, "narrow member record");
static_assert(offsetof(HostEntryW, filename) == 424 && offsetof(HostEntryW, crc) == 824, "wide member record");
static_assert(offsetof(HostEntryA, filename) == 224 && offsetof(HostEntryA, crc) == 424, "narrow member record");
#endif

typedef int(WINAPI* ProgressCallback)(int nNum, int nDenom, LONG_PTR lData);
typedef int(WINAPI* GetPluginInfoFn)(int infono, LPSTR buf, int buflen);
typedef int(WINAPI* GetPluginInfoWFn)(int infono, LPWSTR buf, int buflen);
typedef int(WINAPI* IsSupportedFn)(LPCSTR filename, void* dw);
typedef int(WINAPI* IsSupportedWFn)(LPCWSTR filename, void* dw);
typedef int(WINAPI* GetArchiveInfoFn)(LPCSTR buf, LONG_PTR len, unsigned flag, HLOCAL* lphInf);
typedef int(WINAPI* GetArchiveInfoWFn)(LPCWSTR buf, LONG_PTR len, unsigned flag, HLOCAL* lphInf);
typedef int(WINAPI* GetFileInfoFn)(LPCSTR buf, LONG_PTR len, LPCSTR filename, unsigned flag, HostEntryA* lpInfo);
typedef int(WINAPI* GetFileInfoWFn)(LPCWSTR buf, LONG_PTR len, LPCWSTR filename, unsigned flag, HostEntryW* lpInfo);
typedef int(WINAPI* GetFileFn)(LPCSTR src, LONG_PTR len, LPSTR dest, unsigned flag, ProgressCallback cb, LONG_PTR lData);
typedef int(WINAPI* ConfigurationDlgFn)(HWND parent, int fnc);
typedef int(WINAPI* GetFileWFn)(LPCWSTR src, LONG_PTR len, LPWSTR dest, unsigned flag, ProgressCallback cb, LONG_PTR lData);

// A plug-in loaded from a path; entries it lacks are null.
struct PluginApi {
    HMODULE module = nullptr;
    GetPluginInfoFn GetPluginInfo = nullptr;
    GetPluginInfoWFn GetPluginInfoW = nullptr;
    IsSupportedFn IsSupported = nullptr;
    IsSupportedWFn IsSupportedW = nullptr;
    GetArchiveInfoFn GetArchiveInfo = nullptr;
    GetArchiveInfoWFn GetArchiveInfoW = nullptr;
    GetFileInfoFn GetFileInfo = nullptr;
    GetFileInfoWFn GetFileInfoW = nullptr;
    GetFileFn GetFile = nullptr;
    GetFileWFn GetFileW = nullptr;
    ConfigurationDlgFn ConfigurationDlg = nullptr;  // optional: settings and about box

    // Loads the plug-in as a viewer does: its own dependencies are found by the
    // standard DLL search order (the host program's folder, then PATH).
    bool Load(const wchar_t* path) {
        module = LoadLibraryW(path);
        if (!module) return false;
        Bind(GetPluginInfo, "GetPluginInfo");
        Bind(GetPluginInfoW, "GetPluginInfoW");
        Bind(IsSupported, "IsSupported");
        Bind(IsSupportedW, "IsSupportedW");
        Bind(GetArchiveInfo, "GetArchiveInfo");
        Bind(GetArchiveInfoW, "GetArchiveInfoW");
        Bind(GetFileInfo, "GetFileInfo");
        Bind(GetFileInfoW, "GetFileInfoW");
        Bind(GetFile, "GetFile");
        Bind(GetFileW, "GetFileW");
        Bind(ConfigurationDlg, "ConfigurationDlg");
        return true;
    }
    void Unload() {
        if (module) FreeLibrary(module);
        *this = PluginApi();
    }

private:
    template <class F> void Bind(F& f, const char* name) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
};
