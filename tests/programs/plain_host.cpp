// plain_host MODE PLUGIN FILE: loads the plug-in by its full path the way a
// viewer may (MODE: plain = LoadLibraryW; altered = LoadLibraryExW with
// LOAD_WITH_ALTERED_SEARCH_PATH; safe = LoadLibraryExW with
// LOAD_LIBRARY_SEARCH_DEFAULT_DIRS; nocwd = SetDllDirectoryW("") first), then
// lists FILE through GetArchiveInfoW.
// Prints "N members" and exits 0; exits 3 with "load error E" when the plug-in
// does not load, 4 when listing fails, 2 on a bad command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "host/plugin_api.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const wchar_t* mode = argv[1];
    HMODULE module = nullptr;
    if (wcscmp(mode, L"plain") == 0) {
        module = LoadLibraryW(argv[2]);
    } else if (wcscmp(mode, L"altered") == 0) {
        module = LoadLibraryExW(argv[2], nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } else if (wcscmp(mode, L"safe") == 0) {
        module = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    } else if (wcscmp(mode, L"nocwd") == 0) {
        SetDllDirectoryW(L"");
        module = LoadLibraryW(argv[2]);
    } else {
        return 2;
    }
    if (!module) {
        printf("load error %lu\n", static_cast<unsigned long>(GetLastError()));
        return 3;
    }
    auto list = reinterpret_cast<GetArchiveInfoWFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetArchiveInfoW")));
    HLOCAL block = nullptr;
    int code = list ? list(argv[3], 0, 0, &block) : -1;
    if (code != 0 || !block) {
        printf("list error %d\n", code);
        return 4;
    }
    const auto* entries = static_cast<const HostEntryW*>(LocalLock(block));
    size_t count = 0;
    const size_t capacity = LocalSize(block) / sizeof(HostEntryW);
    while (count < capacity && entries[count].method[0] != '\0') ++count;
    LocalUnlock(block);
    LocalFree(block);
    printf("%llu members\n", static_cast<unsigned long long>(count));
    FreeLibrary(module);
    return 0;
}
