/*
 * Translates between the interface's integer codes and the internal outcomes, one switch each way.
 * The two mappings are inverse for the six named outcomes, so a new one needs a case in both.
 */
#include "archive/outcome.h"

#include "interface/result_codes.h"

int InterfaceCode(Outcome outcome) {
    switch (outcome) {
    case Outcome::kDone:
        return kResultSuccess;
    case Outcome::kNotServed:
        return kResultNotServed;
    case Outcome::kNotHandled:
        return kResultNotHandled;
    case Outcome::kOutOfMemory:
        return kResultOutOfMemory;
    case Outcome::kReadError:
        return kResultReadError;
    case Outcome::kWriteError:
        return kResultWriteError;
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return kResultNotHandled;
}

Outcome OutcomeOf(int resultCode) {
    switch (resultCode) {
    case kResultSuccess:
        return Outcome::kDone;
    case kResultNotServed:
        return Outcome::kNotServed;
    case kResultOutOfMemory:
        return Outcome::kOutOfMemory;
    case kResultReadError:
        return Outcome::kReadError;
    case kResultWriteError:
        return Outcome::kWriteError;
    default:  // kResultNotHandled; the rooms below give no other code
        return Outcome::kNotHandled;
    }
}
