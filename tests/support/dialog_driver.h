// Works a modal dialog of one thread from a helper thread, the way a user
// would: waits until the thread shows a dialog (a top-level window of the
// dialog class), hands it to act(), which reads and sets its controls and ends
// it with a click, and waits until it is gone. Works headless. Dialogs of other
// threads and of other test programs running at the same time are never touched.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testenv {

// EnumThreadWindows callback: keeps the first visible dialog in *param. A
// named CALLBACK function, as a lambda cannot be a 32-bit __stdcall pointer.
inline BOOL CALLBACK MatchVisibleDialog(HWND window, LPARAM param) {
    wchar_t name[16];
    if (GetClassNameW(window, name, 16) && lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        return FALSE;
    }
    return TRUE;
}

// The visible dialog that thread shows, or null.
inline HWND FindThreadDialog(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, MatchVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

inline std::wstring WindowText(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}
inline std::wstring ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

// Ways of ending a dialog.
enum class DialogEnd { kOk, kCancel, kEscape, kCloseBox };

inline void EndDialogAs(HWND dialog, DialogEnd end) {
    switch (end) {
    case DialogEnd::kOk:
        PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        break;
    case DialogEnd::kCancel:
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        break;
    case DialogEnd::kEscape:
        // To its first control, as a key typed there.
        PostMessageW(GetNextDlgTabItem(dialog, nullptr, FALSE), WM_KEYDOWN, VK_ESCAPE, 1);
        break;
    case DialogEnd::kCloseBox:
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

class DialogDriver {
public:
    using Act = std::function<void(HWND dialog)>;
    using Finder = HWND (*)(DWORD thread);

    // act runs for each dialog of that thread that find() gives.
    DialogDriver(DWORD thread, Act act, Finder find = FindThreadDialog)
        : thread_(thread), act_(std::move(act)), find_(find) {
        worker_ = std::thread([this] { Run(); });
    }
    ~DialogDriver() {
        stop_ = true;
        worker_.join();
    }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    int dialogs() const { return dialogs_; }
    bool forced() const { return forced_; }  // a dialog ignored its end and was cancelled again

private:
    static constexpr int kPollMs = 5;
    static constexpr int kGiveUpMs = 20000;

    void Run() {
        while (!stop_) {
            HWND dialog = find_(thread_);
            if (!dialog) {
                Sleep(kPollMs);
                continue;
            }
            ++dialogs_;
            act_(dialog);
            for (int waited = 0; IsWindow(dialog); waited += kPollMs) {
                if (waited >= kGiveUpMs) {
                    forced_ = true;
                    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    waited = 0;
                }
                Sleep(kPollMs);
            }
        }
    }

    DWORD thread_;
    Act act_;
    Finder find_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dialogs_{0};
    std::atomic<bool> forced_{false};
};

}  // namespace testenv
