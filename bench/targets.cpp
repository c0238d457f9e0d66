/*
 * Prints the collected target lines in the order they were added, then flushes them.
 */
#include "targets.h"

#include <cstdio>
#include <string>

void Targets::Print() const {
    auto text = [](double v, const char* format) {
        // The dash stays for kNotMeasured; 1.0456 with "%.3f" becomes 1.046.
        char out[32] = "-";
        if (v != kNotMeasured) snprintf(out, sizeof out, format, v);
        return std::string(out);
    };
    for (const TargetLine& t : lines_)
        printf("TARGET|%s|%s|%s|%s|%s\n", t.what.c_str(), t.subject.c_str(), text(t.fast0, "%.3f").c_str(),
               text(t.fast1, "%.3f").c_str(), text(t.limit, "%.2f").c_str());
    fflush(stdout);
}
