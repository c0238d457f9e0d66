/*
 * Sends wide text to a stream by one of two routes, chosen at each write: straight to the console,
 * or converted to UTF-8 for a pipe or file. Line, Error and Progress all go through Write, so they
 * share that choice.
 */
#include "console.h"

#include <windows.h>
#include <io.h>

#include <cstdarg>
#include <cwchar>

namespace out {
namespace {

// GetConsoleMode fails on a handle that is no console, which tells a redirected stream apart.
HANDLE ConsoleOf(FILE* stream) {
    HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode;
    return (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) ? h : nullptr;
}

}  // namespace

void Write(FILE* stream, const std::wstring& text) {
    if (text.empty()) return;
    if (HANDLE console = ConsoleOf(stream)) {
        // Anything still in the stream's buffer must go out first, or it would appear after this
        // direct write.
        fflush(stream);
        DWORD written;
        WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    // Lengths are passed explicitly, so n counts no terminator and none is written.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return;
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], n, nullptr,
                        nullptr);
    fwrite(utf8.data(), 1, utf8.size(), stream);
}

void Line(FILE* stream, const std::wstring& text) {
    Write(stream, text + L"\n");
    fflush(stream);
}

std::wstring Format(const wchar_t* format, ...) {
    wchar_t buffer[2048];
    va_list args;
    va_start(args, format);
    int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    if (n < 0) {  // cut: keep what fits, always terminated
        buffer[sizeof buffer / sizeof buffer[0] - 1] = L'\0';
    }
    return buffer;
}

void Error(const std::wstring& text) { Line(stderr, L"morvane-host: " + text); }

Progress::Progress() : enabled_(_isatty(_fileno(stderr)) != 0 || ConsoleOf(stderr) != nullptr) {}

Progress::~Progress() { Clear(); }

void Progress::Show(const std::wstring& text) {
    if (!enabled_) return;
    std::wstring line = L"\r" + text;
    // Spaces cover the tail of a longer earlier line: 13 characters followed by 12 need one.
    if (text.size() < shown_) line += std::wstring(shown_ - text.size(), L' ');
    Write(stderr, line);
    fflush(stderr);
    shown_ = text.size();
}

void Progress::Clear() {
    if (!enabled_ || shown_ == 0) return;
    Write(stderr, L"\r" + std::wstring(shown_, L' ') + L"\r");
    fflush(stderr);
    shown_ = 0;
}

}  // namespace out
