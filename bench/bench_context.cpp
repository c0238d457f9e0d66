/*
 * Derives a file's display name and size from its path and attributes alone.
 */
#include "bench_context.h"

#include <windows.h>

#include "engine_work.h"

using namespace morvane;

bool DescribeFile(const std::wstring& path, std::string& name, double& megabytes) {
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return false;
    // The high word counts units of 4294967296 bytes: high 1, low 0 gives 4096 MB.
    megabytes = (static_cast<double>(attributes.nFileSizeHigh) * 4294967296.0 + attributes.nFileSizeLow) / 1048576.0;
    size_t slash = path.find_last_of(L"\\/");
    name = Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
    return true;
}
