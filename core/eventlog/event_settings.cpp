/*
 * Lays the policies over the loaded settings in the same config, so the later step wins; any
 * nonzero iEventLog means on.
 */
#include "eventlog/event_settings.h"

#include "settings/settings_ext.h"

namespace kiosk::eventlog {

bool EventLogWanted(IRegistry& registry, IPolicyStore* policies) noexcept {
    TExtendedConfig config;
    LoadExtendedSettings(registry, config);
    try {
        if (policies) ApplyExtendedPolicies(*policies, config);
    } catch (...) {
        // The kiosk's own value stands.
    }
    return config.iEventLog != 0;
}

} // namespace kiosk::eventlog
