// Time of day and elapsed time.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since 1970-01-01 00:00:00 UTC.
int64_t UtcMilliseconds();

// Seconds on a clock that never goes back, from an unspecified start.
double MonotonicSeconds();

} // namespace platform
