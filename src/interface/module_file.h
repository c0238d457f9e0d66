// The module's file name, which says the host's architecture: a 64-bit host
// loads morvane.sph, a 32-bit one morvane.spi. Built from the same sources.
#pragma once

namespace morvane {

#ifdef _WIN64
#define MORVANE_MODULE_FILE_NAME "morvane.sph"
#else
#define MORVANE_MODULE_FILE_NAME "morvane.spi"
#endif

constexpr wchar_t kModuleFileName[] = L"" MORVANE_MODULE_FILE_NAME;

}  // namespace morvane
