// The door's one table: the interface's result code of each outcome.
#pragma once
#include "documents/outcome.h"

namespace morvane {

int InterfaceCode(Outcome outcome);

}  // namespace morvane
