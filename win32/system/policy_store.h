#pragma once
// The organisation's policy keys over the advapi32 registry, read-only.
#include "settings/policy.h"

namespace kiosk::win {

// HKLM and HKCU "SOFTWARE\Policies\Veltrane\Kiosk", opened for reading only: standard users may
// not write there, and the kiosk never does.
class PolicyStore : public kiosk::IPolicyStore {
public:
    std::unique_ptr<kiosk::IRegistryKey> Open(kiosk::PolicyScope scope) override;
};

} // namespace kiosk::win
