// The benchmark's clock: seconds from the performance counter.
#pragma once
#include <windows.h>

inline double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / frequency;
}

// The lowest of the values offered to it; 1e30 until the first.
struct Best {
    double value = 1e30;
    void Offer(double v) {
        if (v < value) value = v;
    }
};

// The highest of the values offered to it; 0 until the first.
struct Most {
    double value = 0;
    void Offer(double v) {
        if (v > value) value = v;
    }
};
