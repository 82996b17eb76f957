#pragma once
// Whether the kiosk and the guard report to the Event Log: "Event Log" (default 1), a policy's
// value winning over the program's own.
#include "settings/policy.h"
#include "settings/settings.h"

namespace kiosk::eventlog {

// Reads the setting; never throws (what cannot be read means: on).
bool EventLogWanted(IRegistry& registry, IPolicyStore* policies) noexcept;

} // namespace kiosk::eventlog
