// A plug-in's member list, read from the wide or the narrow listing it hands out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_api.h"
#include "prompt_watch.h"

// The length of a BMP image's two headers: a member no longer has no pixels.
constexpr uint64_t kBmpHeadersLength = 54;

struct Member {
    uint64_t position = 0;
    uint64_t filesize = 0;
    int64_t timestamp = 0;    // seconds since 1970-01-01 UTC
    std::wstring name;        // the member's file name
    std::string ansiName;     // narrow listings: the name as the plug-in wrote it
};

// Asks the plug-in for the member list of the file at path (absolute). On
// failure the reason has been printed and the result is kExitFailed.
int FetchMembers(const PluginApi& api, bool narrow, const std::wstring& path, std::vector<Member>& members,
                 const PromptWatch& prompts);

// The message for a failed call that gave code, while the prompts seen went
// from promptsBefore to what prompts has seen now.
std::wstring CallFailure(int code, const PromptWatch& prompts, int promptsBefore);

// "2024-05-01 12:00:00" (UTC).
std::wstring FormatTimestamp(int64_t seconds);

// The name of the entry point a call goes through, for messages.
const wchar_t* EntryName(bool narrow, const wchar_t* wideName);
