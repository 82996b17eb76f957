#pragma once
// The settings store over the advapi32 registry.
#include "base/raii.h"
#include "settings/settings.h"

namespace kiosk::win {

// One open key; closed when destroyed.
class RegistryKey : public kiosk::IRegistryKey {
public:
    explicit RegistryKey(UniqueRegKey key) : key_(std::move(key)) {}
    // Nothing when the value does not exist; KioskError on any other read failure.
    std::optional<kiosk::RegValue> Query(const std::wstring& name) override;
    bool Set(const std::wstring& name, const kiosk::RegValue& value) override;

private:
    UniqueRegKey key_;
};

// Keys below one root, HKEY_CURRENT_USER unless told otherwise.
class Registry : public kiosk::IRegistry {
public:
    explicit Registry(HKEY root = HKEY_CURRENT_USER) : root_(root) {}
    std::unique_ptr<kiosk::IRegistryKey> Open(const std::wstring& path) override;
    // KEY_READ only: a key an administrator made read-only still loads.
    kiosk::KeyForReading OpenForReading(const std::wstring& path) override;
    std::unique_ptr<kiosk::IRegistryKey> Create(const std::wstring& path) override;

private:
    HKEY root_;
};

} // namespace kiosk::win
