// What a request came to, as the request room tells it. A type of its own:
// the interface's result codes are given at the exports only (InterfaceCode),
// and no two outcomes share a value.
#pragma once

enum class Outcome {
    kDone,          // 0
    kNotServed,     // -1: no such member in a listing built for the request, a name no member has
    kNotHandled,    // 2: not a document we handle, or the member cannot be delivered
    kOutOfMemory,   // 4
    kReadError,     // 6
    kWriteError,    // 9
};

// The interface's result code of an outcome.
int InterfaceCode(Outcome outcome);

// The outcome of a result code, as the document and page rooms report
// (result_codes.h).
Outcome OutcomeOf(int resultCode);
