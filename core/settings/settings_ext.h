#pragma once
// Settings beyond the 23 values of the settings record: each one lives in the same registry key
// and is read after the record (a missing value, or one of another type, means its default;
// numbers are REG_DWORD, texts REG_SZ or REG_EXPAND_SZ taken literally). No
// dialog edits them: they are set in the registry or by policy, and storing the record (the
// configurator's OK) leaves them as they are.
#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace kiosk {

struct TExtendedConfig {
    // "Log Size Limit", megabytes; 0 keeps the log growing without a limit.
    std::uint32_t iLogSizeLimitMB = 10;
    // "Reconnect After", seconds; 0 leaves reconnecting to the control.
    std::uint32_t iReconnectAfter = 0;
    // "Guard Hang Timeout", seconds; read by the guard only.
    std::uint32_t iGuardHangTimeout = 60;
    // "No operator seconds": how long the "Nobody is available" picture stays after a call found
    // nobody; 0 shows none.
    std::uint32_t iNoOperatorSeconds = 10;
    // "Opening Hours" (hours/opening_hours.h); empty: open at all hours.
    std::wstring sOpeningHours;
    // "Language" of the visitor's texts ("en", "de"); empty: the Windows display language.
    std::wstring sLanguage;
    // "No operator image", "Closed image": pictures instead of the built-in ones, as the other
    // button pictures.
    std::wstring sImageNoOperator;
    std::wstring sImageClosed;
    // "Event Log": 0 keeps the kiosk and the guard out of the Windows Event Log; any other value
    // reports there (whether or not "Write log" is on).
    std::uint32_t iEventLog = 1;
    // "Chat From Anyone": 1 shows every chat message, whoever sent it; 0 only those of known accounts.
    std::uint32_t iChatFromAnyone = 0;
    // "Keep Display On": 1 keeps the display on for as long as the kiosk runs; 0 only during calls.
    std::uint32_t iKeepDisplayOn = 0;
    // "Configurator Shortcut": 0 turns Ctrl+Shift+F12 off (a relayed "-config" still opens the
    // configurator, since it needs a program run on the terminal).
    std::uint32_t iConfiguratorShortcut = 1;

    bool operator==(const TExtendedConfig&) const = default;
};

inline constexpr wchar_t kLogSizeLimitValue[] = L"Log Size Limit";
inline constexpr wchar_t kReconnectAfterValue[] = L"Reconnect After";
inline constexpr wchar_t kGuardHangTimeoutValue[] = L"Guard Hang Timeout";
inline constexpr wchar_t kNoOperatorSecondsValue[] = L"No operator seconds";
inline constexpr wchar_t kOpeningHoursValue[] = L"Opening Hours";
inline constexpr wchar_t kLanguageValue[] = L"Language";
inline constexpr wchar_t kNoOperatorImageValue[] = L"No operator image";
inline constexpr wchar_t kClosedImageValue[] = L"Closed image";
inline constexpr wchar_t kEventLogValue[] = L"Event Log";
inline constexpr wchar_t kChatFromAnyoneValue[] = L"Chat From Anyone";
inline constexpr wchar_t kKeepDisplayOnValue[] = L"Keep Display On";
inline constexpr wchar_t kConfiguratorShortcutValue[] = L"Configurator Shortcut";

// Fills the record from the registry; never throws: what cannot be read keeps its default.
void LoadExtendedSettings(IRegistry& registry, TExtendedConfig& config) noexcept;

// The log size limit in bytes; 0 for none.
std::uint64_t LogSizeLimitBytes(const TExtendedConfig& config);

} // namespace kiosk
