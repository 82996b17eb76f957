#pragma once
// The terminal's time zone, as far as the core needs it: the offset of local time from UTC at an
// instant, daylight saving included.
#include <cstdint>

namespace kiosk {

class ITimeZone {
public:
    virtual ~ITimeZone() = default;
    // Local time minus UTC, in seconds, at `utcSeconds` (seconds since 1970-01-01 00:00 UTC).
    virtual std::int32_t UtcOffsetSeconds(std::int64_t utcSeconds) = 0;
};

} // namespace kiosk
