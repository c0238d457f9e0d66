// The host's commands. Each prints its own messages and gives the exit status.
#pragma once
#include <string>

#include "options.h"
#include "plugin_api.h"

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

int RunInfo(const PluginApi& api, const Options& options, const std::wstring& pluginPath);
int RunCheck(const PluginApi& api, const Options& options);
int RunList(const PluginApi& api, const Options& options);
int RunExtract(const PluginApi& api, const Options& options);
