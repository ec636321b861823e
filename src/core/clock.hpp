#pragma once

#include <cstdint>

namespace parlivo::core {

// Whole seconds since 1970-01-01 00:00:00 UTC by the system clock; 0 when the clock reads earlier.
[[nodiscard]] std::int64_t unix_seconds_now() noexcept;

}  // namespace parlivo::core
