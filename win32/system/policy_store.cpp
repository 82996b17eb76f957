#include "system/policy_store.h"

#include "system/registry.h"

namespace kiosk::win {

std::unique_ptr<kiosk::IRegistryKey> PolicyStore::Open(kiosk::PolicyScope scope) {
    const HKEY root = scope == kiosk::PolicyScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    // The 64-bit view, where Group Policy writes on 64-bit Windows.
    if (::RegOpenKeyExW(root, kiosk::kPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<RegistryKey>(UniqueRegKey(key));
}

} // namespace kiosk::win
