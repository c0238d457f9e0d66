// The module's file name, which says the host's architecture: a 64-bit host
// loads morvane.sph, a 32-bit one morvane.spi. Built from the same sources.
// And the file name of its engine.
#pragma once

namespace morvane {

#ifdef _WIN64
#define MORVANE_MODULE_FILE_NAME "morvane.sph"
#else
#define MORVANE_MODULE_FILE_NAME "morvane.spi"
#endif

constexpr wchar_t kModuleFileName[] = L"" MORVANE_MODULE_FILE_NAME;

// The module's engine, the file beside it that the module imports: a name of
// its own, which nothing else in a host asks for, so that no host or other
// plug-in that loads the engine by its common name (pdfium.dll) is handed the
// module's instance, nor the module the host's.
#define MORVANE_ENGINE_FILE_NAME "pdfium-morvane.dll"
constexpr wchar_t kEngineFileName[] = L"" MORVANE_ENGINE_FILE_NAME;

}  // namespace morvane
