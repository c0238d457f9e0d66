#include "plugin/interface_code.h"

#include "interface/result_codes.h"

namespace morvane {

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
    return kResultNotHandled;
}

}  // namespace morvane
