// Watches for the password prompt of one given thread (a host thread that calls
// the module) and answers it from a helper thread, the way a user would. Each
// prompt shown calls onShown(dialog) on the watcher's thread first; what it
// returns is typed into the edit box (as narrow text in the system's ANSI code
// page, or as wide text) and then confirmed or cancelled. Prompts of other threads and of other
// test programs running at the same time are never touched.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "host/prompt_window.h"
#include "support/dialog_driver.h"

namespace testenv {

constexpr int kPromptEditId = 1001;

// The prompt of that thread once it is shown (its controls exist and its
// initialisation has run), or null.
inline HWND FindPrompt(DWORD thread) {
    HWND found = FindPasswordPrompt(thread);
    return found && IsWindowVisible(found) ? found : nullptr;
}

struct PromptReply {
    bool confirm = false;  // OK (Enter) or Cancel
    std::string text;      // typed first, as narrow text
    std::wstring wide;     // typed first instead, as wide text, when not empty

    PromptReply() = default;
    PromptReply(bool confirm_, std::string text_) : confirm(confirm_), text(std::move(text_)) {}
    PromptReply(bool confirm_, std::wstring wide_) : confirm(confirm_), wide(std::move(wide_)) {}
};

class PromptWatcher {
public:
    using OnShown = std::function<PromptReply(HWND dialog)>;

    PromptWatcher(DWORD thread, OnShown onShown)
        : driver_(thread, [onShown = std::move(onShown)](HWND dialog) { Answer(dialog, onShown(dialog)); },
                  FindPrompt) {}
    // Every prompt cancelled, whatever it was asked to do.
    explicit PromptWatcher(DWORD thread) : PromptWatcher(thread, [](HWND) { return PromptReply{}; }) {}
    PromptWatcher(const PromptWatcher&) = delete;
    PromptWatcher& operator=(const PromptWatcher&) = delete;

    int prompts() const { return driver_.dialogs(); }
    bool forced() const { return driver_.forced(); }  // a prompt ignored its answer and was cancelled again

private:
    static void Answer(HWND dialog, const PromptReply& reply) {
        if (reply.wide.empty())
            SetDlgItemTextA(dialog, kPromptEditId, reply.text.c_str());
        else
            SetDlgItemTextW(dialog, kPromptEditId, reply.wide.c_str());
        PostMessageW(dialog, WM_COMMAND, reply.confirm ? IDOK : IDCANCEL, 0);
    }

    DialogDriver driver_;
};

}  // namespace testenv
