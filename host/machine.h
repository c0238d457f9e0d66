// Which architecture a plug-in file is built for, read from its PE header, so
// that a plug-in of the other width (a 32-bit .spi in this 64-bit host, or a
// 64-bit .sph in the 32-bit one) is named as such instead of as a broken file.
#pragma once
#include <string>

enum class Machine { kUnknown, kX86, kX64, kOther };

// The machine type of the PE file at path; kUnknown when it is no PE file.
Machine FileMachine(const std::wstring& path);

// This host's width, for its texts.
#ifdef _WIN64
#define MORVANE_HOST_BITS "64-bit"
#else
#define MORVANE_HOST_BITS "32-bit"
#endif

// The architecture this host is built for.
constexpr Machine HostMachine() {
#ifdef _WIN64
    return Machine::kX64;
#else
    return Machine::kX86;
#endif
}

// "64-bit (x64)", "32-bit (x86)", "another architecture".
const wchar_t* MachineName(Machine machine);

// For a plug-in that did not load with the system's error code: the sentence
// that says it is of the other architecture and which host takes it, or an
// empty string when its machine type is this host's (or unknown and the code
// is not ERROR_BAD_EXE_FORMAT).
std::wstring WrongMachineMessage(const std::wstring& path, unsigned long error);

// For a plug-in of this host's architecture that did not load: the sentence
// that says its engine beside it (kEngineFileName) is the engine of the other
// architecture and where the right one is, or an empty string when it is not.
std::wstring WrongEngineMessage(const std::wstring& pluginPath);
