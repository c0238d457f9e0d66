#include "pages/timestamp.h"

namespace morvane {

namespace {
constexpr uint64_t kEpochOffset = 116444736000000000ull;  // 1601-01-01 to 1970-01-01
constexpr int64_t kIntervalsPerSecond = 10000000;
}

int64_t RecordTimestamp(uint64_t fileTime) {
    // The difference wraps like signed 64-bit arithmetic would, without its
    // undefined overflow for file times beyond the signed range.
    int64_t since1970 = static_cast<int64_t>(fileTime - kEpochOffset);
    int64_t seconds = since1970 / kIntervalsPerSecond;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

}  // namespace morvane
