/*
 * Samples the process's working set from a thread of its own between Start and Stop and keeps the
 * highest value; outside a measurement the thread sleeps a millisecond at a time.
 */
#include "memory_watch.h"

#include <windows.h>
#include <psapi.h>

namespace {
size_t WorkingSet() {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c.WorkingSetSize;
}
}  // namespace

MemoryWatch::MemoryWatch() : thread_([this] { Loop(); }) {}

MemoryWatch::~MemoryWatch() {
    stop_ = true;
    thread_.join();
}

void MemoryWatch::Start() {
    size_t now = WorkingSet();
    base_ = now;
    peak_ = now;
    active_ = true;
}

void MemoryWatch::Stop() {
    active_ = false;
    while (busy_) Sleep(0);
    Note(WorkingSet());
}

void MemoryWatch::Note(size_t workingSet) {
    if (workingSet > peak_) peak_ = workingSet;
}

void MemoryWatch::Loop() {
    while (!stop_) {
        if (active_) {
            busy_ = true;
            size_t now = WorkingSet();
            // Checked again: Stop may have cleared active_ and found busy_ still false just before
            // it was set, and its own Note must not overlap this one.
            if (active_) Note(now);
            busy_ = false;
        } else {
            Sleep(1);
        }
    }
}

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS c = {};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return c.PeakWorkingSetSize;
}
