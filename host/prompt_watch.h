// The plug-in's password prompt, watched from a helper thread while the host
// calls the plug-in: answered with the password given on the command line,
// cancelled after a short wait when nobody can answer it, or left to the user.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

class PromptWatch {
public:
    enum class Mode {
        Answer,    // type the given password and confirm
        Cancel,    // nobody can answer: cancel after kUnansweredWaitMs
        LeaveToUser,
    };
    static constexpr int kUnansweredWaitMs = 3000;

    // Watches the prompts shown on the calling thread (the one that calls the plug-in).
    PromptWatch(Mode mode, const std::wstring& password);
    ~PromptWatch();
    PromptWatch(const PromptWatch&) = delete;
    PromptWatch& operator=(const PromptWatch&) = delete;

    Mode mode() const { return mode_; }
    int shown() const { return shown_; }  // prompts seen so far

private:
    void Run();

    const Mode mode_;
    const std::wstring password_;
    const DWORD thread_id_;
    std::atomic<bool> stop_{false};
    std::atomic<int> shown_{0};
    std::thread thread_;
};

// True when someone can see the prompt and answer it: standard input is a
// terminal and there is a display (under Wine: a graphics driver other than
// the null one, and an X or Wayland display).
bool UserCanAnswerPrompts();

// What to say when a call that showed a prompt failed.
std::wstring PromptFailure(PromptWatch::Mode mode);
