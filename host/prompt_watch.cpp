/*
 * Handles the plug-in's password prompt from a second thread, since the thread that called the
 * plug-in is busy there while the prompt is up. The constructor records the calling thread and
 * starts Run, which polls that thread's windows and answers, cancels or just counts the prompts it
 * finds, until the destructor stops it. UserCanAnswerPrompts tests whether a person could respond
 * at all, and PromptFailure words a failed call by the mode used.
 */
#include "prompt_watch.h"
#include "prompt_window.h"

#include <io.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr int kPasswordEdit = 1001;
constexpr int kPollMs = 10;

bool StdinIsTerminal() {
    DWORD mode;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    return (in != INVALID_HANDLE_VALUE && in != nullptr && GetConsoleMode(in, &mode)) || _isatty(0) != 0;
}

bool WindowStationVisible() {
    USEROBJECTFLAGS flags = {};
    HWINSTA station = GetProcessWindowStation();
    // A failed query counts as visible, so it alone never rules out a user.
    if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool UnderWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool WineHasDisplay() {
    wchar_t driver[64] = {};
    DWORD size = sizeof driver;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\Drivers", L"Graphics", RRF_RT_REG_SZ, nullptr, driver,
                     &size) == ERROR_SUCCESS &&
        _wcsicmp(driver, L"null") == 0)
        return false;
    // Too short for many values, but then the call returns the size needed, still above 0; unset
    // gives 0.
    wchar_t value[8];
    return GetEnvironmentVariableW(L"DISPLAY", value, 8) > 0 || GetEnvironmentVariableW(L"WAYLAND_DISPLAY", value, 8) > 0;
}

}  // namespace

bool UserCanAnswerPrompts() {
    return StdinIsTerminal() && WindowStationVisible() && (!UnderWine() || WineHasDisplay());
}

std::wstring PromptFailure(PromptWatch::Mode mode) {
    switch (mode) {
    case PromptWatch::Mode::Answer:
        return L"the password given with --password was refused";
    case PromptWatch::Mode::Cancel:
        return L"the document needs a password, and nobody can type it into the prompt here: "
               L"give it with --password TEXT";
    case PromptWatch::Mode::LeaveToUser:
        break;
    }
    return L"the password was refused or the prompt cancelled";
}

PromptWatch::PromptWatch(Mode mode, const std::wstring& password)
    : mode_(mode), password_(password), thread_id_(GetCurrentThreadId()) {
    thread_ = std::thread([this] { Run(); });
}

PromptWatch::~PromptWatch() {
    // Must come before the join: Run leaves its loops only on this flag, within about one poll.
    stop_ = true;
    thread_.join();
}

void PromptWatch::Run() {
    while (!stop_) {
        HWND dialog = FindPasswordPrompt(thread_id_);
        // Visible only once its controls exist and it has been set up.
        if (!dialog || !IsWindowVisible(dialog)) {
            Sleep(kPollMs);
            continue;
        }
        ++shown_;
        int waited = 0;
        bool sent = false;
        // Staying with this window until it is gone counts and answers it once.
        while (IsWindow(dialog) && !stop_) {
            if (!sent && mode_ == Mode::Answer) {
                // Returns after the edit control has taken the text, so the posted IDOK finds it
                // filled in.
                SetDlgItemTextW(dialog, kPasswordEdit, password_.c_str());
                PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                sent = true;
            } else if (!sent && mode_ == Mode::Cancel && waited >= kUnansweredWaitMs) {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                sent = true;
            }
            Sleep(kPollMs);
            // Adds up sleeps only: 300 polls of 10 ms reach the 3000 at which Cancel acts.
            waited += kPollMs;
        }
    }
}
