// What each result code of the archive and extraction entry points means, in
// words a user can act on.
#pragma once
#include <string>

// The text for a result code; unknown codes are named with their number.
std::wstring ResultMessage(int code);
