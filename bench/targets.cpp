#include "targets.h"

#include <cstdio>

void Targets::Print() const {
    for (const TargetLine& t : lines_)
        printf("TARGET|%s|%s|%.3f|%.3f|%.2f\n", t.what.c_str(), t.subject.c_str(), t.fast0, t.fast1, t.limit);
    fflush(stdout);
}
