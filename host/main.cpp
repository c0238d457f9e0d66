// morvane-host: a small command-line host for archive plug-ins ("00AM").
#include <windows.h>

#include <string>

#include "commands.h"
#include "console.h"
#include "options.h"
#include "paths.h"
#include "plugin_api.h"

namespace {

std::wstring DefaultPluginPath() {
    wchar_t exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n < MAX_PATH ? n : 0);
    size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + L"morvane.sph";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    std::wstring error;
    if (!ParseOptions(argc, argv, options, error)) {
        out::Error(error);
        return kExitUsage;
    }
    if (options.help || options.command == L"help") {
        out::Write(stdout, UsageText());
        return kExitOk;
    }
    if (options.command.empty()) {
        out::Write(stderr, UsageText());
        return kExitUsage;
    }
    int (*run)(const PluginApi&, const Options&) = nullptr;
    if (options.command == L"check") run = RunCheck;
    else if (options.command == L"list") run = RunList;
    else if (options.command == L"extract") run = RunExtract;
    else if (options.command != L"info") {
        out::Error(L"unknown command " + options.command + L" (see --help)");
        return kExitUsage;
    }
    if ((options.memory || options.pagesGiven) && options.command != L"extract") {
        out::Error(L"--memory and --pages go with extract only");
        return kExitUsage;
    }

    // Loaded from its absolute path, as viewers do; its own DLLs come by the
    // standard search order (this program's folder, then PATH).
    const std::wstring plugin = FullPath(options.plugin.empty() ? DefaultPluginPath() : options.plugin);
    if (!FileExists(plugin)) {
        out::Error(plugin + L": no such plug-in file");
        return kExitFailed;
    }
    PluginApi api;
    if (!api.Load(plugin.c_str())) {
        DWORD code = GetLastError();
        out::Error(plugin + L": cannot load the plug-in: " + SystemMessage(code) +
                   (code == ERROR_MOD_NOT_FOUND ? L" (is pdfium.dll beside morvane-host.exe or on PATH?)" : L""));
        return kExitFailed;
    }
    int status = run ? run(api, options) : RunInfo(api, options, plugin);
    api.Unload();
    return status;
}
