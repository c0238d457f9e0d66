// Finding the plug-in's password prompt among the windows of one thread, the
// thread that called the plug-in. Shared by the host and the tests that answer
// the prompt as a user would.
#pragma once
#include <windows.h>

constexpr wchar_t kPasswordPromptCaption[] = L"Enter password!";

// The prompt shown by that thread, or null. The caption is read without a
// message: the thread may be busy inside the plug-in and not answer.
inline HWND FindPasswordPrompt(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM param) -> BOOL {
            wchar_t caption[64];
            if (InternalGetWindowText(window, caption, 64) && lstrcmpW(caption, kPasswordPromptCaption) == 0) {
                *reinterpret_cast<HWND*>(param) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}
