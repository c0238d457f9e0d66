/*
 * Turns a mark into an attempt to open a named event, tried once at each end of a stretch.
 */
#include "server_marks.h"

#include <windows.h>

namespace {

constexpr char kPrefix[] = "morvane-bench-mark:";

void Mark(const std::string& name) {
    std::wstring wide(name.begin(), name.end());  // labels are ASCII
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, wide.c_str());
    if (event) CloseHandle(event);
}

}  // namespace

// Label x with n 5 opens "morvane-bench-mark:x#5:begin" here.
MarkedStretch::MarkedStretch(const std::string& label, int n)
    : name_(std::string(kPrefix) + label + "#" + std::to_string(n)) {
    Mark(name_ + ":begin");
}

MarkedStretch::~MarkedStretch() { Mark(name_ + ":end"); }

void PrepareMarks() { Mark(std::string(kPrefix) + "prepare"); }
