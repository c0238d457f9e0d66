// info: the plug-in's information texts and the entry points it offers.
#include <cstring>

#include "commands.h"
#include "console.h"
#include "paths.h"
#include "version_info.h"

// Prints labelled lines in a fixed order: path, version, the four information texts, then the
// entry points. Labels are padded to ten characters so that the values line up. No document is
// needed, hence operands are a usage error.
int RunInfo(const PluginApi& api, const Options& options, const std::wstring& pluginPath) {
    if (!options.operands.empty()) {
        out::Error(L"info takes no arguments (see --help)");
        return kExitUsage;
    }
    // Only the entry for the chosen text form has to exist; the table further down reports on the
    // rest without calling them.
    if (options.narrow ? !api.GetPluginInfo : !api.GetPluginInfoW) {
        out::Error(std::wstring(L"the plug-in does not offer ") +
                   (options.narrow ? L"GetPluginInfo" : L"GetPluginInfoW"));
        return kExitFailed;
    }
    out::Line(stdout, out::Format(L"%-10ls %ls", L"plug-in", pluginPath.c_str()));
    // The plug-in file's version resource: its version and, for morvane, the engine's.
    const FileVersion version = ReadFileVersion(pluginPath);
    std::wstring versionText = version.present ? version.version : L"none (the plug-in has no version resource)";
    if (!version.comments.empty()) versionText += L" (" + version.comments + L")";
    // The text is appended after formatting, so it does not count against the fixed buffer inside
    // Format.
    out::Line(stdout, out::Format(L"%-10ls ", L"version") + versionText);
    // The position in this array is the number passed to the plug-in, so the order must match its
    // information numbers 0 to 3.
    static const wchar_t* const kLabels[] = {L"interface", L"name", L"pattern", L"type"};
    for (int i = 0; i < 4; ++i) {
        std::wstring text;
        if (options.narrow) {
            char buffer[512] = {};
            // The length passed leaves out the last byte, which stays zero, so a text of 511 bytes
            // is still terminated.
            api.GetPluginInfo(i, buffer, sizeof buffer - 1);
            text = FromAnsi(buffer);
        } else {
            wchar_t buffer[512] = {};
            api.GetPluginInfoW(i, buffer, 511);
            text = buffer;
        }
        out::Line(stdout, out::Format(L"%-10ls ", kLabels[i]) + text);
    }
    struct { const wchar_t* name; bool present; } entries[] = {
        {L"GetPluginInfo", api.GetPluginInfo != nullptr},   {L"GetPluginInfoW", api.GetPluginInfoW != nullptr},
        {L"IsSupported", api.IsSupported != nullptr},       {L"IsSupportedW", api.IsSupportedW != nullptr},
        {L"GetArchiveInfo", api.GetArchiveInfo != nullptr}, {L"GetArchiveInfoW", api.GetArchiveInfoW != nullptr},
        {L"GetFileInfo", api.GetFileInfo != nullptr},       {L"GetFileInfoW", api.GetFileInfoW != nullptr},
        {L"GetFile", api.GetFile != nullptr},               {L"GetFileW", api.GetFileW != nullptr},
    };
    std::wstring offered, missing;
    for (const auto& e : entries) {
        // The reference picks the list to extend; a space goes in only before later names, giving
        // "GetFile GetFileW".
        std::wstring& into = e.present ? offered : missing;
        into += (into.empty() ? L"" : L" ") + std::wstring(e.name);
    }
    // The settings dialog is an optional entry: named when offered, never missing.
    if (api.ConfigurationDlg) offered += L" ConfigurationDlg";
    out::Line(stdout, out::Format(L"%-10ls ", L"entries") + offered);
    if (!missing.empty()) out::Line(stdout, out::Format(L"%-10ls ", L"missing") + missing);
    return kExitOk;
}
