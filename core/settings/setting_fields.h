#pragma once
// The values of the settings key by name, each with the member of TMarkupConfig it fills, in the
// key's order: one table for every place that goes through the settings by name.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "settings/settings.h"

namespace kiosk {

// The password: stored protected, never shown, never taken from a policy.
struct PasswordMember {
    std::wstring TMarkupConfig::*member;
};
// One byte wide in the record, a number in the key.
struct CallToTypeMember {
    TCallToType TMarkupConfig::*member;
};
using SettingMember = std::variant<bool TMarkupConfig::*, std::wstring TMarkupConfig::*, std::int32_t TMarkupConfig::*,
                                   PasswordMember, CallToTypeMember>;

struct SettingField {
    const wchar_t* name;
    SettingMember member;
    bool IsPassword() const { return std::holds_alternative<PasswordMember>(member); }
};

std::span<const SettingField> SettingFields();

// "Server, Password": the names of the values that differ between two records, in the key's order;
// never a value (the password's name, not the password). Empty when nothing differs.
std::wstring ChangedSettingNames(const TMarkupConfig& before, const TMarkupConfig& after);

} // namespace kiosk
