/*
 * Converts between Unix seconds and the text forms the program uses: UTC timestamps both ways, and
 * a local calendar date written in ISO or long form. The UTC side works on std::chrono's civil
 * calendar and needs no time zone; local_date asks the C library for the computer's zone through
 * localtime_r. Parsing first checks fixed character positions, then the range of each field.
 */
#include "core/calendar_time.hpp"

#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace parlivo::core {
namespace {

// Parses exactly `digits` decimal digits at `at`.
std::optional<int> read_digits(std::string_view text, std::size_t at, std::size_t digits) noexcept {
    // The length is checked before any read, so a short text yields nothing instead of reading
    // past its end.
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Only the last two digits are kept: 7 gives "07", 123 gives "23".
std::string two_digits(unsigned value) {
    std::array<char, 3> out{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
    return out.data();
}

}  // namespace

std::string utc_timestamp(std::int64_t unix_seconds) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(unix_seconds)};
    // Flooring rather than truncating keeps moments before 1970 on the right day: -1 falls on
    // 1969-12-31 at 23:59:59.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    return std::to_string(static_cast<int>(date.year())) + "-" + two_digits(static_cast<unsigned>(date.month())) + "-" +
           two_digits(static_cast<unsigned>(date.day())) + "T" + two_digits(static_cast<unsigned>(time.hours().count())) +
           ":" + two_digits(static_cast<unsigned>(time.minutes().count())) + ":" +
           two_digits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

std::optional<std::int64_t> parse_utc_timestamp(std::string_view text) noexcept {
    // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then Z.
    const auto year = read_digits(text, 0, 4);
    const auto month = read_digits(text, 5, 2);
    const auto day = read_digits(text, 8, 2);
    const auto hour = read_digits(text, 11, 2);
    const auto minute = read_digits(text, 14, 2);
    const auto second = read_digits(text, 17, 2);
    // A size of at least 20 makes text[19] readable below; read_digits has already bounded each
    // field.
    if (!year || !month || !day || !hour || !minute || !second || text.size() < 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    std::size_t end = 19;
    // A dot needs at least one digit after it; the digits are skipped, so "…:00.500Z" and "…:00Z"
    // give the same seconds.
    if (text[end] == '.') {
        ++end;
        const std::size_t digits_start = end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == digits_start) return std::nullopt;
    }
    // The Z must be the very last character, so trailing text or a numeric zone offset is refused.
    if (end + 1 != text.size() || text[end] != 'Z') return std::nullopt;

    using namespace std::chrono;
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // ok() refuses days such as February 30; a second of 60 passes and simply counts into the next
    // minute.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const auto moment = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    return moment.time_since_epoch().count();
}

CalendarDate local_date(std::int64_t unix_seconds) noexcept {
    const auto moment = static_cast<time_t>(unix_seconds);
    struct tm parts{};
    // When localtime_r fails, the default date 1970-01-01 is returned.
    if (::localtime_r(&moment, &parts) == nullptr) return {};
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

std::string iso_date(const CalendarDate& date) {
    std::array<char, 16> out{};
    std::snprintf(out.data(), out.size(), "%04d-%02d-%02d", date.year, date.month, date.day);
    return out.data();
}

std::string long_date(const CalendarDate& date) {
    static constexpr std::array<const char*, 12> month_names{"January", "February", "March",     "April",
                                                             "May",     "June",     "July",      "August",
                                                             "September", "October", "November", "December"};
    // A month outside 1 to 12 is printed as January instead of reading outside the names.
    const auto month = static_cast<std::size_t>(date.month >= 1 && date.month <= 12 ? date.month - 1 : 0);
    return std::to_string(date.day) + " " + month_names[month] + " " + std::to_string(date.year);
}

}  // namespace parlivo::core
