// check: the support query, asked the two ways hosts ask it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "commands.h"
#include "console.h"
#include "not_handled.h"
#include "paths.h"

namespace {

constexpr size_t kHeadLength = 2048;

// The plug-in tells a handle from a buffer address by bits 16 to 31: all zero
// means a handle. Both values must therefore fall on the right side.
bool LooksLikeHandle(const void* value) { return (reinterpret_cast<uintptr_t>(value) & 0xFFFF0000u) == 0; }

// A 2048-byte buffer whose address the plug-in cannot take for a handle.
std::unique_ptr<unsigned char[]> HeadBuffer() {
    // Refused buffers stay allocated until the function returns, so a later try cannot be handed
    // the same address again.
    std::vector<std::unique_ptr<unsigned char[]>> refused;
    for (int tries = 0; tries < 16; ++tries) {
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[kHeadLength]());
        // On 64-bit an address such as 0x200001000 is refused, since its bits 16 to 31 are zero
        // although a higher bit is set.
        if (!LooksLikeHandle(buffer.get())) return buffer;
        refused.push_back(std::move(buffer));
    }
    return nullptr;
}

// Binds one path to the chosen entry point, so both forms go through the same call and differ only
// in the pointer. With narrow set, ansiPath must be filled before Ask is used.
struct Query {
    const PluginApi& api;
    bool narrow;
    std::wstring path;
    std::string ansiPath;
    int Ask(void* dw) const {
        return narrow ? api.IsSupported(ansiPath.c_str(), dw) : api.IsSupportedW(path.c_str(), dw);
    }
};

}  // namespace

int RunCheck(const PluginApi& api, const Options& options) {
    if (options.operands.size() != 1) {
        out::Error(L"check takes one FILE (see --help)");
        return kExitUsage;
    }
    Query query{api, options.narrow, FullPath(options.operands[0]), std::string()};
    if (!SourceUsable(query.path)) return kExitFailed;
    // The entry pointer may be null, so this test must come before Ask calls through it.
    if (options.narrow ? !api.IsSupported : !api.IsSupportedW) {
        out::Error(std::wstring(L"the plug-in does not offer ") + (options.narrow ? L"IsSupported" : L"IsSupportedW"));
        return kExitFailed;
    }
    if (options.narrow && !ToAnsi(query.path, query.ansiPath)) {
        out::Error(query.path + L": the path cannot be written in the ANSI code page; try without --narrow");
        return kExitFailed;
    }

    HANDLE file = CreateFileW(query.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        out::Error(query.path + L": file read error: " + SystemMessage(GetLastError(), query.path));
        return kExitFailed;
    }
    // Buffer form first: the first 2048 bytes, zero padded.
    std::unique_ptr<unsigned char[]> head = HeadBuffer();
    DWORD got = 0;
    // A file shorter than 2048 bytes, even an empty one, still reads successfully, and the rest of
    // the buffer keeps the zeros it was allocated with.
    bool read = head && ReadFile(file, head.get(), kHeadLength, &got, nullptr);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);  // the handle form reads from the start
    if (!read) {
        DWORD error = GetLastError();
        CloseHandle(file);
        out::Error(query.path + L": file read error: " + (head ? SystemMessage(error, query.path) : L"no usable buffer"));
        return kExitFailed;
    }
    int byBuffer = query.Ask(head.get());
    // -1 means the handle form was not asked: its line is then not printed, and no disagreement is
    // reported.
    int byHandle = -1;
    // A handle value such as 0x1A4 passes; one with a bit set among 16 to 31 would be taken for a
    // buffer address.
    if (LooksLikeHandle(file)) {
        byHandle = query.Ask(file);
    } else {
        out::Error(L"the file handle cannot be told from a buffer address; handle form skipped");
    }
    CloseHandle(file);

    auto answer = [](int result) { return result == 1 ? L"supported" : result == 0 ? L"not supported" : L"?"; };
    out::Line(stdout, std::wstring(L"buffer form: ") + answer(byBuffer));
    if (byHandle >= 0) out::Line(stdout, std::wstring(L"handle form: ") + answer(byHandle));
    if (byBuffer == 1 && byHandle == 1) {
        out::Line(stdout, query.path + L": supported");
        return kExitOk;
    }
    // Disagreement is tested before the plain refusal, so a 0 from the buffer with a 1 from the
    // handle is reported as a mismatch, while 0 from both gives the not-handled message.
    if (byHandle >= 0 && byBuffer != byHandle) {
        out::Error(query.path + L": the two forms of the support query disagree");
    } else if (byBuffer == 0) {
        out::Error(query.path + L": " + NotHandledMessage(query.path, PluginTakesPdf(api)));
    } else {
        out::Error(query.path + L": the support query gave " + std::to_wstring(byBuffer));
    }
    return kExitFailed;
}
