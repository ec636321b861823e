#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parlivo::core {

// A day of the calendar, as people read it.
struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31

    bool operator==(const CalendarDate&) const = default;
};

// "2026-12-13T09:30:00Z" for whole seconds since 1970 (UTC).
[[nodiscard]] std::string utc_timestamp(std::int64_t unix_seconds);

// The seconds since 1970 of a UTC timestamp as the page writes them ("2026-12-13T09:30:00.000Z";
// the fraction is optional and dropped); nothing for any other text.
[[nodiscard]] std::optional<std::int64_t> parse_utc_timestamp(std::string_view text) noexcept;

// The date in the computer's own time zone at that moment.
[[nodiscard]] CalendarDate local_date(std::int64_t unix_seconds) noexcept;

// "2026-12-13": sorts like the dates it names, so it suits file names.
[[nodiscard]] std::string iso_date(const CalendarDate& date);

// "13 December 2026": unambiguous wherever the reader lives, so it suits printed pages.
[[nodiscard]] std::string long_date(const CalendarDate& date);

}  // namespace parlivo::core
