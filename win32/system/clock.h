#pragma once
// The local date and time as the user's regional settings show them.
#include "base/session_log.h"

namespace kiosk::win {

class Clock : public kiosk::IClock {
public:
    // Short date format, a blank, long time format. Throws KioskError when formatting fails.
    std::wstring LocalDateTimeText() override;
    std::int64_t UtcNowMs() override;
    // By the time zone's rules for the instant's year where Windows has them; 0 when the
    // conversion fails.
    std::int32_t UtcOffsetSeconds(std::int64_t utcSeconds) override;
};

} // namespace kiosk::win
