// No C++ exception may cross into the host: every export runs its body here.
#pragma once
#include <new>

#include "plugin/result_codes.h"

// Runs body and returns its result; an allocation failure gives outOfMemory,
// any other exception gives otherwise.
template <class Body>
int Guarded(Body&& body, int outOfMemory = kResultOutOfMemory, int otherwise = kResultNotHandled) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (...) {
        return otherwise;
    }
}
