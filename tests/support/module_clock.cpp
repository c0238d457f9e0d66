/*
 * Keeps one time offset for the whole program: SetAhead stores it, and the function that takes the
 * place of the module's import adds it to the system's time at each call.
 */
#include "support/module_clock.h"

namespace testenv {

namespace {

volatile LONGLONG g_ahead = 0;  // in 100 ns units

void WINAPI AheadSystemTime(FILETIME* time) {
    GetSystemTimeAsFileTime(time);
    ULARGE_INTEGER t = {{time->dwLowDateTime, time->dwHighDateTime}};
    t.QuadPart += static_cast<ULONGLONG>(g_ahead);
    time->dwLowDateTime = t.LowPart;
    time->dwHighDateTime = t.HighPart;
}

}  // namespace

ModuleClock::ModuleClock(HMODULE module)
    : import_(module, L"kernel32.dll", "GetSystemTimeAsFileTime", reinterpret_cast<void*>(&AheadSystemTime)) {
    g_ahead = 0;
}

ModuleClock::~ModuleClock() { g_ahead = 0; }

void ModuleClock::SetAhead(double seconds) {
    ahead_ = seconds;
    // Seconds become 100 ns units: 1.5 is stored as 15000000.
    g_ahead = static_cast<LONGLONG>(seconds * 10000000.0);
}

}  // namespace testenv
