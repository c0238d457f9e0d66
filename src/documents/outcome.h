// What a piece of work came to, as the rooms below the door tell it. A type of
// its own: the interface's result codes are given at the exports only (the
// door's one table, plugin/interface_code.h), and no two outcomes share a value.
#pragma once

namespace morvane {

enum class Outcome {
    kDone,          // delivered
    kNotServed,     // no such member in a listing built for the request, a name no member has
    kNotHandled,    // not a document we handle, or the member cannot be delivered
    kOutOfMemory,
    kReadError,     // the file cannot be read, or no working copy made of it
    kWriteError,    // the member's file cannot be written
};

}  // namespace morvane
