// The host's commands. Each prints its own messages and gives the exit status.
#pragma once
#include <string>

#include "options.h"
#include "plugin_api.h"
#include "prompt_watch.h"

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

int RunInfo(const PluginApi& api, const Options& options, const std::wstring& pluginPath);
int RunCheck(const PluginApi& api, const Options& options);
int RunList(const PluginApi& api, const Options& options, const PromptWatch& prompts);
int RunExtract(const PluginApi& api, const Options& options, const PromptWatch& prompts);

// False, with the reason printed, when FILE cannot be handed to the plug-in.
bool SourceUsable(const std::wstring& path);
