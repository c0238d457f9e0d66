// Result codes of the archive and extraction entry points, returned as int.
#pragma once

namespace morvane {

enum ResultCode : int {
    kResultSuccess = 0,
    kResultNotServed = -1,    // input kind is not a file on disk; member absent from a fresh listing
    kResultNotHandled = 2,    // not a document we handle, or the member cannot be delivered
    kResultOutOfMemory = 4,
    kResultReadError = 6,
    kResultWriteError = 9,
};

}  // namespace morvane
