#pragma once
// Opening hours: when the kiosk may call operators. The setting "Opening Hours" reads, e.g.,
//
//     Mon-Fri 08:00-18:00; Sat 09:00-12:30; closed 2026-12-24, 2026-12-25
//
// Parts are separated by ';'. A part is either days with times ("Mon-Fri 08:00-12:00, 13:00-17:00",
// days as Mon Tue Wed Thu Fri Sat Sun, lists with ',' and ranges with '-' that may wrap past Sunday;
// times HH:MM, an end of 24:00 for midnight, a range never crossing midnight) or "closed" with dates
// (YYYY-MM-DD) on which the kiosk stays closed all day. A day no part names is closed; text with
// only closed dates keeps the other days open all day. Every time is the terminal's local wall-clock
// time, daylight saving included.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/time_zone.h"

namespace kiosk {

class OpeningHours {
public:
    // No hours: open at all times.
    OpeningHours() = default;

    // False for no hours (an empty setting or one that could not be read): open at all times.
    bool Limited() const { return limited_; }

    // Open at this local time (seconds since 1970-01-01 00:00 of local wall-clock time)?
    bool IsOpenLocal(std::int64_t localSeconds) const;
    bool IsOpenAt(std::int64_t utcSeconds, ITimeZone& zone) const;
    // The first instant after `utcSeconds` at which IsOpenAt changes, to the second. Nothing for
    // no hours; when nothing changes within a year, the instant a year on (to look again then).
    std::optional<std::int64_t> NextChangeAfter(std::int64_t utcSeconds, ITimeZone& zone) const;

private:
    friend struct HoursParser;
    struct Range {
        int startMinute; // of the day
        int endMinute;   // after startMinute, at most 24 * 60
    };
    void WallBoundaries(std::int64_t day, std::vector<std::int64_t>& out) const;

    bool limited_ = false;
    bool anyDays_ = false;
    std::array<std::vector<Range>, 7> days_; // Monday first
    std::set<std::int64_t> closedDays_;      // days since 1970-01-01
};

struct ParsedOpeningHours {
    OpeningHours hours; // no hours when `error` is set
    std::wstring error; // e.g. "Opening Hours: unknown day \"Mox\" in \"Mox-Fri 08:00-18:00\""
};

// Reads the setting; empty (or blank) text gives no hours and no error.
ParsedOpeningHours ParseOpeningHours(std::wstring_view text);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(int year, int month, int day);

} // namespace kiosk
