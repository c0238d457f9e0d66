// Finding the plug-in's password prompt among the windows of one thread, the
// thread that called the plug-in. Shared by the host and the tests that answer
// the prompt as a user would.
#pragma once
#include <windows.h>

constexpr wchar_t kPasswordPromptCaption[] = L"Enter password!";

// One window of the enumeration: a callback of the system's convention
// (__stdcall in 32-bit code, which a lambda cannot be).
inline BOOL CALLBACK MatchPasswordPrompt(HWND window, LPARAM param) {
    wchar_t caption[64];
    if (InternalGetWindowText(window, caption, 64) && lstrcmpW(caption, kPasswordPromptCaption) == 0) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// The prompt shown by that thread, or null. The caption is read without a
// message: the thread may be busy inside the plug-in and not answer.
inline HWND FindPasswordPrompt(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, MatchPasswordPrompt, reinterpret_cast<LPARAM>(&found));
    return found;
}
