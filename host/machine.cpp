/*
 * Reads the machine type from a PE file's header and turns a mismatch with this host into a
 * sentence for the user. Both message functions read the file through FileMachine and compare the
 * result with HostMachine(); an empty string means there is no such mismatch to report. main asks
 * about the plug-in first, then about the engine beside it, and falls back to the system's error
 * text when both answers are empty.
 */
#include "machine.h"

#include <windows.h>

#include "interface/module_file.h"
#include "win/handles.h"

using namespace morvane;

Machine FileMachine(const std::wstring& path) {
    win::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return Machine::kUnknown;
    auto readAt = [&](LONG offset, void* into, DWORD size) {
        DWORD got = 0;
        // A short read counts as a failure, so a file that ends inside a header gives kUnknown and
        // no half-filled struct is judged.
        return SetFilePointer(file.get(), offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
               ReadFile(file.get(), into, size, &got, nullptr) && got == size;
    };
    IMAGE_DOS_HEADER dos;
    // e_lfanew is signed and serves as an offset from the start of the file, so zero and negative
    // values are refused before it is used.
    if (!readAt(0, &dos, sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return Machine::kUnknown;
    struct {
        DWORD signature;
        IMAGE_FILE_HEADER header;
    } pe;
    if (!readAt(dos.e_lfanew, &pe, sizeof pe) || pe.signature != IMAGE_NT_SIGNATURE) return Machine::kUnknown;
    switch (pe.header.Machine) {
    case IMAGE_FILE_MACHINE_I386:
        return Machine::kX86;
    case IMAGE_FILE_MACHINE_AMD64:
        return Machine::kX64;
    default:
        return Machine::kOther;
    }
}

const wchar_t* MachineName(Machine machine) {
    switch (machine) {
    case Machine::kX86:
        return L"32-bit (x86)";
    case Machine::kX64:
        return L"64-bit (x64)";
    default:
        return L"another architecture";
    }
}

std::wstring WrongMachineMessage(const std::wstring& path, unsigned long error) {
    Machine plugin = FileMachine(path);
    // A text file renamed to .sph gives kUnknown: with ERROR_BAD_EXE_FORMAT it still gets the
    // message, less the part that names the plug-in's architecture; with another code the result
    // is empty.
    if (plugin == HostMachine() || (plugin == Machine::kUnknown && error != ERROR_BAD_EXE_FORMAT)) return std::wstring();
    std::wstring message = L"it is not built for this host: this morvane-host is ";
    message += MachineName(HostMachine());
    message += L" and takes ";
    message += HostMachine() == Machine::kX64 ? L"64-bit plug-ins (morvane.sph)" : L"32-bit plug-ins (morvane.spi)";
    if (plugin == Machine::kX86 || plugin == Machine::kX64) {
        message += L"; the plug-in is ";
        message += MachineName(plugin);
        message += plugin == Machine::kX86 ? L": use the 32-bit morvane-host, in the x86 folder"
                                           : L": use the 64-bit morvane-host, in the x64 folder";
    }
    return message;
}

std::wstring WrongEngineMessage(const std::wstring& pluginPath) {
    const size_t slash = pluginPath.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return std::wstring();
    const Machine engine = FileMachine(pluginPath.substr(0, slash + 1) + kEngineFileName);
    // A missing engine gives kUnknown and so an empty string, which leaves the case to main's
    // general message.
    if (engine == HostMachine() || (engine != Machine::kX86 && engine != Machine::kX64)) return std::wstring();
    return HostMachine() == Machine::kX64
               ? L"the " MORVANE_ENGINE_FILE_NAME " beside the plug-in is the 32-bit engine: the 64-bit plug-in "
                 L"needs the 64-bit one, from the x64 folder"
               : L"the " MORVANE_ENGINE_FILE_NAME " beside the plug-in is the 64-bit engine: the 32-bit plug-in "
                 L"needs the 32-bit one, from the x86 folder";
}
