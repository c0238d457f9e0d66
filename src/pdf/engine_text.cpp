/*
 * Converts paths and passwords to UTF-8 in fixed buffers, failing rather than cutting text short.
 */
#include "pdf/engine_text.h"

bool EnginePath(const wchar_t* path, char (&enginePath)[kEnginePathCapacity]) {
    return WideCharToMultiByte(CP_UTF8, 0, path, -1, enginePath, kEnginePathCapacity, nullptr, nullptr) != 0;
}

bool EnginePasswordFrom(const char* password, EnginePassword& out) {
    constexpr int kWideCapacity = 260;
    wchar_t wide[kWideCapacity];
    bool ok = MultiByteToWideChar(CP_THREAD_ACP, MB_ERR_INVALID_CHARS, password, -1, wide, kWideCapacity) != 0 &&
              WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.text, EnginePassword::kCapacity, nullptr, nullptr) != 0;
    // Wiped on failure too: wide holds the whole password even when only the UTF-8 step fails.
    SecureZeroMemory(wide, sizeof wide);
    if (!ok) out.text[0] = '\0';
    return ok;
}
