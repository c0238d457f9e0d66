// morvane-host: a small command-line host for archive plug-ins ("00AM").
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <string>

#include "../host/plugin_api.h"

namespace {

std::wstring DefaultPluginPath() {
    wchar_t exe[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n);
    size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"morvane.sph";
}

void PrintUtf8(const wchar_t* text) {
    char utf8[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 0) fputs(utf8, stdout);
}

int Info(PluginApi& api) {
    if (!api.GetPluginInfoW) {
        fprintf(stderr, "morvane-host: the plug-in has no GetPluginInfoW\n");
        return 1;
    }
    static const char* const kLabels[] = {"interface", "name", "pattern", "type"};
    for (int i = 0; i < 4; ++i) {
        wchar_t text[256] = {};
        api.GetPluginInfoW(i, text, 256);
        printf("%-10s ", kLabels[i]);
        PrintUtf8(text);
        putchar('\n');
    }
    return 0;
}

void Usage() {
    fputs("usage: morvane-host [--plugin PATH] info\n"
          "  info    print the plug-in's four information texts\n",
          stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring plugin = DefaultPluginPath();
    int i = 1;
    for (; i < argc; ++i) {
        if (wcscmp(argv[i], L"--plugin") == 0 && i + 1 < argc) {
            plugin = argv[++i];
        } else if (wcscmp(argv[i], L"--help") == 0 || wcscmp(argv[i], L"-h") == 0) {
            Usage();
            return 0;
        } else {
            break;
        }
    }
    if (i >= argc) {
        Usage();
        return 2;
    }
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(plugin.c_str(), MAX_PATH, full, nullptr)) {
        fprintf(stderr, "morvane-host: bad plug-in path\n");
        return 1;
    }
    PluginApi api;
    if (!api.Load(full)) {
        fprintf(stderr, "morvane-host: cannot load the plug-in (error %lu); is pdfium.dll beside it?\n",
                GetLastError());
        return 1;
    }
    int status = 2;
    if (wcscmp(argv[i], L"info") == 0) {
        status = Info(api);
    } else {
        Usage();
    }
    api.Unload();
    return status;
}
