/*
 * Reads the system clock and floors it to whole seconds, so a reading never rounds up.
 */
#include "core/clock.hpp"

#include <algorithm>
#include <chrono>

namespace parlivo::core {

std::int64_t unix_seconds_now() noexcept {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::floor<std::chrono::seconds>(since_epoch).count());
}

}  // namespace parlivo::core
