#pragma once
// The local date and time as the user's regional settings show them.
#include "base/session_log.h"

namespace kiosk::win {

class Clock : public kiosk::IClock {
public:
    // Short date format, a blank, long time format. Throws KioskError when formatting fails.
    std::wstring LocalDateTimeText() override;
};

} // namespace kiosk::win
