// morvane-host: a small command-line host for archive plug-ins ("00AM").
#include <windows.h>

#include <string>

#include "commands.h"
#include "morvane_version.h"
#include "console.h"
#include "machine.h"
#include "options.h"
#include "password_note.h"
#include "paths.h"
#include "plugin_api.h"
#include "plugin_settings.h"
#include "interface/module_file.h"

using namespace morvane;

namespace {

std::wstring DefaultPluginPath() {
    wchar_t exe[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, n < MAX_PATH ? n : 0);
    size_t slash = path.find_last_of(L"\\/");
    return (slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1)) + kModuleFileName;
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
    if (options.version) {
        out::Line(stdout, L"morvane-host " MORVANE_VERSION_WIDE L" (morvane " MORVANE_VERSION_WIDE L", " MORVANE_ENGINE_WIDE L")");
        return kExitOk;
    }
    if (options.command.empty()) {
        out::Write(stderr, UsageText());
        return kExitUsage;
    }
    const std::wstring& command = options.command;
    if (command != L"info" && command != L"check" && command != L"list" && command != L"extract") {
        out::Error(L"unknown command " + command + L" (see --help)");
        return kExitUsage;
    }
    if ((options.memory || options.pagesGiven || options.replace) && command != L"extract") {
        out::Error(L"--memory, --pages and --replace go with extract only");
        return kExitUsage;
    }

    // Loaded from its absolute path, as viewers do; the plug-in brings its
    // engine from its own folder. The default is the plug-in of this host's
    // architecture beside it: morvane.sph for the 64-bit host, morvane.spi for
    // the 32-bit one.
    options.plugin = FullPath(options.plugin.empty() ? DefaultPluginPath() : options.plugin);
    const std::wstring& plugin = options.plugin;
    if (!FileExists(plugin)) {
        out::Error(plugin + L": no such plug-in file");
        return kExitFailed;
    }
    PluginApi api;
    if (!api.Load(plugin.c_str())) {
        DWORD code = GetLastError();
        // A plug-in of the other architecture: said plainly, with the host to use.
        const std::wstring wrongMachine = WrongMachineMessage(plugin, code);
        if (!wrongMachine.empty()) {
            out::Error(plugin + L": cannot load the plug-in: " + wrongMachine);
            return kExitFailed;
        }
        // Its engine beside it is of the other architecture, which the loader
        // reports as a missing or a bad module.
        const std::wstring wrongEngine = WrongEngineMessage(plugin);
        if (!wrongEngine.empty()) {
            out::Error(plugin + L": cannot load the plug-in: " + wrongEngine);
            return kExitFailed;
        }
        // A DLL it imports is missing; the engine is named in its manifest.
        const bool dependency = code == ERROR_MOD_NOT_FOUND || code == ERROR_SXS_CANT_GEN_ACTCTX;
        out::Error(plugin + L": cannot load the plug-in: " + SystemMessage(code, L"the plug-in") +
                   (dependency ? L" (" MORVANE_ENGINE_FILE_NAME " must be in the same folder as the plug-in)" : L""));
        return kExitFailed;
    }
    int status;
    {
        // The prompt is watched on this thread, the one that calls the plug-in.
        PromptWatch prompts(options.passwordGiven   ? PromptWatch::Mode::Answer
                            : UserCanAnswerPrompts() ? PromptWatch::Mode::LeaveToUser
                                                     : PromptWatch::Mode::Cancel,
                            options.password);
        // A password given for a document that a remembered one opens is never
        // asked for: the remembered ones before and after the run tell which.
        const bool opensDocument = command == L"list" || command == L"extract";
        const std::wstring ini = SettingsPathOf(plugin);
        RememberedValues before(options.passwordGiven && opensDocument ? ini : std::wstring());
        if (command == L"check") status = RunCheck(api, options);
        else if (command == L"list") status = RunList(api, options, prompts);
        else if (command == L"extract") status = RunExtract(api, options, prompts);
        else status = RunInfo(api, options, plugin);
        if (options.passwordGiven && opensDocument && status == kExitOk && prompts.shown() == 0) {
            RememberedValues after(ini);
            out::Error(UnaskedPasswordNote(before, after, options.password, ini));
        }
    }
    api.Unload();
    return status;
}
