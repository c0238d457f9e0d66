// list: the member table.
#include <algorithm>

#include "commands.h"
#include "console.h"
#include "members.h"
#include "paths.h"

int RunList(const PluginApi& api, const Options& options) {
    if (options.operands.size() != 1) {
        out::Error(L"list takes one FILE (see --help)");
        return kExitUsage;
    }
    std::vector<Member> members;
    int status = FetchMembers(api, options.narrow, FullPath(options.operands[0]), members);
    if (status != kExitOk) return status;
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
    return kExitOk;
}
