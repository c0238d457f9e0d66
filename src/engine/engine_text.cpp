#include "engine/engine_text.h"

namespace morvane {

bool EnginePath(const wchar_t* path, char (&enginePath)[kEnginePathCapacity]) {
    return WideCharToMultiByte(CP_UTF8, 0, path, -1, enginePath, kEnginePathCapacity, nullptr, nullptr) != 0;
}

bool EnginePasswordFrom(const wchar_t* password, EnginePassword& out) {
    bool ok = WideCharToMultiByte(CP_UTF8, 0, password, -1, out.text, EnginePassword::kCapacity, nullptr, nullptr) != 0;
    if (!ok) out.text[0] = '\0';
    return ok;
}

bool CodePagePasswordFrom(const wchar_t* password, EnginePassword& out) {
    BOOL lossy = FALSE;
    bool ok = WideCharToMultiByte(CP_THREAD_ACP, WC_NO_BEST_FIT_CHARS, password, -1, out.text, EnginePassword::kCapacity,
                                  nullptr, &lossy) != 0 &&
              !lossy;
    if (!ok) SecureZeroMemory(out.text, sizeof out.text);
    return ok;
}

}  // namespace morvane
