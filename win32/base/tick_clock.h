#pragma once
// GetTickCount64: milliseconds since the system started, never set back.
#include <windows.h>

#include "base/monotonic_clock.h"

namespace kiosk::win {

class TickClock final : public kiosk::IMonotonicClock {
public:
    std::int64_t NowMs() override { return static_cast<std::int64_t>(::GetTickCount64()); }
};

} // namespace kiosk::win
