// The bits of an archive request's flag that the module reads.
#pragma once

namespace morvane {

constexpr unsigned kInputKind = 7;            // bits 0 to 2: 0 is a file on disk
constexpr unsigned kOutputToMemory = 0x100;   // extraction only: set for memory, clear for a folder

// The source argument names a file on disk; any other input kind is not served.
inline bool InputIsFile(unsigned flag) { return (flag & kInputKind) == 0; }
inline bool OutputToMemory(unsigned flag) { return (flag & kOutputToMemory) != 0; }

}  // namespace morvane
