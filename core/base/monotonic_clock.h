#pragma once
// A clock that only runs forward (the system's uptime in milliseconds): for waits and bounds that
// must not jump when somebody sets the time of day.
#include <cstdint>

namespace kiosk {

class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    virtual std::int64_t NowMs() = 0;
};

} // namespace kiosk
