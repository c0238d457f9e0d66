// list: the member table.
#include <algorithm>

#include "commands.h"
#include "console.h"
#include "members.h"
#include "paths.h"
#include "plugin_settings.h"

// The whole listing is fetched before anything is printed, because the name column is as wide as
// the longest name. A failed fetch therefore prints no part of the table.
int RunList(const PluginApi& api, const Options& options, const PromptWatch& prompts) {
    if (options.operands.size() != 1) {
        out::Error(L"list takes one FILE (see --help)");
        return kExitUsage;
    }
    const std::wstring path = FullPath(options.operands[0]);
    if (!SourceUsable(path)) return kExitFailed;
    std::vector<Member> members;
    int status = FetchMembers(api, options.narrow, path, members, prompts);
    if (status != kExitOk) return status;
    // Starts at 4, the length of the heading "name", so short names do not push the heading out of
    // line. Names of 8 and 11 characters give a width of 11.
    size_t width = 4;
    for (const Member& m : members) width = std::max(width, m.name.size());
    const int w = static_cast<int>(width);
    out::Line(stdout, out::Format(L"%-*ls %12ls  %ls", w, L"name", L"size", L"time stamp (UTC)"));
    for (const Member& m : members) {
        out::Line(stdout, out::Format(L"%-*ls %12llu  ", w, m.name.c_str(),
                                      static_cast<unsigned long long>(m.filesize)) +
                              FormatTimestamp(m.timestamp));
    }
    out::Line(stdout, out::Format(L"%llu member%ls", static_cast<unsigned long long>(members.size()), members.size() == 1 ? L"" : L"s"));
    // A member of headers alone is a page of no pixels.
    size_t empty = static_cast<size_t>(std::count_if(members.begin(), members.end(),
                                                     [](const Member& m) { return m.filesize <= kBmpHeadersLength; }));
    // Pages without pixels bring a message on stderr only; they stay in the table and its count,
    // and the exit status is still kExitOk.
    if (empty > 0) {
        out::Error(NoPixelsMessage(options.plugin, empty, members.size()));
    }
    return kExitOk;
}
