// Marks the start and the end of this program's own run of its tests.
//
// A test program that starts copies of itself as children shares its output
// with them, so their GoogleTest summaries stand in that output too. The
// marks carry the process id: run_to_end.sh passes a program only when the
// first program to start (the one CTest started) also marks its end, after
// its summary, and ended without a failure. A parent that died after its
// children ended is then not passed on their summaries.
//
// Linked into every GoogleTest program of the suite as an object of its own
// (not through the support library, where nothing would pull it in).
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace {

class ProgramEndMark : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override {
        std::printf("[ program  ] %lu started\n", static_cast<unsigned long>(GetCurrentProcessId()));
        std::fflush(stdout);
    }
    // Called after the summary has been printed.
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        std::printf("[ program  ] %lu ended%s\n", static_cast<unsigned long>(GetCurrentProcessId()),
                    unit.Passed() ? "" : " failing");
        std::fflush(stdout);
    }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramEndMark);
    return true;
}();

}  // namespace
