#pragma once
// Settings beyond the 23 values of the settings record: each one lives in the same registry key
// and is read after the record (a missing value, or one of another type, means its default). No
// dialog edits them: they are set in the registry or by policy, and storing the record (the
// configurator's OK) leaves them as they are.
#include <cstdint>

#include "settings/settings.h"

namespace kiosk {

struct TExtendedConfig {
    // "Log Size Limit", megabytes; 0 keeps the log growing without a limit.
    std::uint32_t iLogSizeLimitMB = 10;
    // "Reconnect After", seconds; 0 leaves reconnecting to the control.
    std::uint32_t iReconnectAfter = 0;
    // "Guard Hang Timeout", seconds; read by the guard only.
    std::uint32_t iGuardHangTimeout = 60;
    // "Configurator Shortcut": 0 turns Ctrl+Shift+F12 off (a relayed "-config" still opens the
    // configurator, since it needs a program run on the terminal).
    std::uint32_t iConfiguratorShortcut = 1;

    bool operator==(const TExtendedConfig&) const = default;
};

inline constexpr wchar_t kLogSizeLimitValue[] = L"Log Size Limit";
inline constexpr wchar_t kReconnectAfterValue[] = L"Reconnect After";
inline constexpr wchar_t kGuardHangTimeoutValue[] = L"Guard Hang Timeout";
inline constexpr wchar_t kConfiguratorShortcutValue[] = L"Configurator Shortcut";

// Fills the record from the registry; never throws: what cannot be read keeps its default.
void LoadExtendedSettings(IRegistry& registry, TExtendedConfig& config) noexcept;

// The log size limit in bytes; 0 for none.
std::uint64_t LogSizeLimitBytes(const TExtendedConfig& config);

} // namespace kiosk
