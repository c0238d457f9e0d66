// Text output for the host: UTF-8 on pipes and files, wide text on a console.
#pragma once
#include <cstdio>
#include <string>

namespace out {

void Write(FILE* stream, const std::wstring& text);
void Line(FILE* stream, const std::wstring& text);   // text and a newline
std::wstring Format(const wchar_t* format, ...);

// "morvane-host: <text>" on stderr.
void Error(const std::wstring& text);

// A progress line on stderr, rewritten in place; shown only when stderr is a
// terminal, so logs and pipes never receive it.
class Progress {
public:
    Progress();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void Show(const std::wstring& text);
    void Clear();

private:
    bool enabled_;
    size_t shown_ = 0;
};

}  // namespace out
