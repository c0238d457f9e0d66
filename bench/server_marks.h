// Marks in a Wine server trace: a stretch of this thread's work between two
// requests the trace shows by name (the opening of an event that does not
// exist), so that server_requests.py can count the server requests the work
// in between made. Outside Wine, or with the server not tracing, a mark is
// one failed OpenEventW and nothing more.
#pragma once
#include <string>

// Marks a stretch of n operations labelled label (no '#' or '"' in it) from
// its construction to its destruction.
class MarkedStretch {
public:
    MarkedStretch(const std::string& label, int n);
    ~MarkedStretch();
    MarkedStretch(const MarkedStretch&) = delete;
    MarkedStretch& operator=(const MarkedStretch&) = delete;

private:
    std::string name_;
};

// Once before the first stretch: the first named open also opens the folder
// of named objects, which a stretch must not count.
void PrepareMarks();
