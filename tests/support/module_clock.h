// The clock of a loaded module, set ahead: its import of
// GetSystemTimeAsFileTime is pointed at a stand-in that tells the system's
// time plus an offset. What the module sees is what it would see that much
// later. Under Wine a file's change time is the Linux inode's, which no call
// can set back, so a copy cannot be made to look old: the module's clock is
// moved on instead.
#pragma once
#include <windows.h>

#include "support/module_import.h"

namespace testenv {

class ModuleClock {
public:
    // Points module's import at the stand-in (offset 0). valid() is false when
    // the module has no such import.
    explicit ModuleClock(HMODULE module);
    ~ModuleClock();  // the import as it was
    ModuleClock(const ModuleClock&) = delete;
    ModuleClock& operator=(const ModuleClock&) = delete;
    bool valid() const { return import_.valid(); }
    // The module's clock this many seconds ahead of the system's (from now on).
    void SetAhead(double seconds);
    void MoveOn(double seconds) { SetAhead(ahead_ + seconds); }
    double ahead() const { return ahead_; }

private:
    ImportStandIn import_;
    double ahead_ = 0;
};

}  // namespace testenv
