// The door's one table: the interface's result code of each outcome.
#pragma once
#include "pdf/outcome.h"

int InterfaceCode(Outcome outcome);
