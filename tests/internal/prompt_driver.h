// Answers the password prompt from a helper thread, the way a user would:
// types a text into the edit box, then confirms or cancels it. Works headless:
// the prompt is found by its caption among the windows of the thread that made
// the driver (the one that shows the prompt), so prompts of other test programs
// running at the same time are never touched.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/prompt_window.h"
#include "settings/prompt.h"

namespace prompttest {

enum class Answer {
    Enter,         // Enter key in the edit box (OK is the default button)
    OkButton,      // a click on OK
    Escape,        // Escape key
    CancelButton,  // a click on the second button
    CloseBox,      // the caption's close box
    AltF4,
};

struct Reply {
    Answer answer;
    std::string text;  // typed into the edit box first (UTF-8, typed as wide text)
};

class PromptDriver {
public:
    // Each prompt that appears gets the next reply; prompts beyond the script
    // are cancelled (and counted), so a test never hangs on an unexpected one.
    explicit PromptDriver(std::vector<Reply> script)
        : script_(std::move(script)), promptThread_(GetCurrentThreadId()) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PromptDriver() {
        stop_ = true;
        thread_.join();
    }
    PromptDriver(const PromptDriver&) = delete;
    PromptDriver& operator=(const PromptDriver&) = delete;

    int prompts() const { return prompts_; }
    bool typedAll() const { return typedAll_; }      // every text reached the edit box
    bool forced() const { return forced_; }          // a prompt had to be cancelled by force
    wchar_t maskChar() const { return maskChar_; }   // the edit box's password character

private:
    static constexpr int kPollMs = 5;
    static constexpr int kGiveUpMs = 20000;  // a prompt that ignores its answer

    void Run() {
        while (!stop_) {
            HWND dialog = FindPasswordPrompt(promptThread_);
            // Shown only after its controls exist and WM_INITDIALOG has run.
            if (!dialog || !IsWindowVisible(dialog)) {
                Sleep(kPollMs);
                continue;
            }
            int index = prompts_++;
            if (index < static_cast<int>(script_.size())) {
                const Reply& reply = script_[index];
                if (!SetDlgItemTextW(dialog, IDC_PASSWORD_EDIT, Wide(reply.text).c_str())) typedAll_ = false;
                maskChar_ = static_cast<wchar_t>(
                    SendMessageW(GetDlgItem(dialog, IDC_PASSWORD_EDIT), EM_GETPASSWORDCHAR, 0, 0));
                Send(dialog, reply.answer);
            } else {
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            }
            WaitGone(dialog);
        }
    }

    static std::wstring Wide(const std::string& utf8) {
        int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring wide(n > 0 ? n : 1, L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
        wide.resize(n > 0 ? n - 1 : 0);
        return wide;
    }

    static void Send(HWND dialog, Answer answer) {
        HWND edit = GetDlgItem(dialog, IDC_PASSWORD_EDIT);
        switch (answer) {
        case Answer::Enter:
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
            break;
        case Answer::Escape:
            PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 1);
            break;
        case Answer::OkButton:
            PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
            break;
        case Answer::CancelButton:
            PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
            break;
        case Answer::CloseBox:
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Answer::AltF4:
            PostMessageW(dialog, WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
            break;
        }
    }

    void WaitGone(HWND dialog) {
        for (int waited = 0; IsWindow(dialog); waited += kPollMs) {
            if (waited >= kGiveUpMs) {
                forced_ = true;
                PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                waited = 0;
            }
            Sleep(kPollMs);
        }
    }

    std::vector<Reply> script_;
    DWORD promptThread_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> prompts_{0};
    std::atomic<bool> typedAll_{true};
    std::atomic<bool> forced_{false};
    std::atomic<wchar_t> maskChar_{0};
};

}  // namespace prompttest
