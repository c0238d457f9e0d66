// Record time stamps: a file time (100 ns intervals since 1601-01-01 UTC) as
// seconds since 1970-01-01 UTC, in the 32-bit range the host's records use.
#pragma once
#include <cstdint>

namespace morvane {

// Truncates toward zero (1.5 s before 1970 gives -1) and keeps the low 32 bits,
// sign-extended: from 2038-01-19 03:14:08 UTC on the value is negative.
int64_t RecordTimestamp(uint64_t fileTime);

}  // namespace morvane
