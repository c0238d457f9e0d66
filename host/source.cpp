// The document named on the command line, checked before the plug-in sees it.
#include "commands.h"
#include "console.h"
#include "paths.h"

bool SourceUsable(const std::wstring& path) {
    const std::wstring problem = SourceProblem(path);
    if (problem.empty()) return true;
    out::Error(path + L": " + problem);
    return false;
}
