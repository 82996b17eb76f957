#pragma once
// The events the kiosk and its guard report to the Windows Event Log (source "Veltrane Kiosk" in
// the Application log). The numbers are a public interface: monitoring queries and forwarding
// subscriptions of whole fleets filter on them, so an event keeps its number for ever and a
// number, once used, is never given to another event. docs/monitoring.md lists them, and the
// message table (win32/eventlog/messages.mc) holds their texts; a core test holds both to this table.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kiosk::eventlog {

// The event source of the kiosk and the guard in the Application log.
inline constexpr wchar_t kEventSource[] = L"Veltrane Kiosk";

enum class EventLevel { Information, Warning, Error };

namespace id {
// The kiosk: 1000 to 1999.
inline constexpr std::uint32_t KioskStarted = 1000;     // version, process id
inline constexpr std::uint32_t Connected = 1001;        // the control's details
inline constexpr std::uint32_t LoggedIn = 1002;         // account
inline constexpr std::uint32_t ConnectionLost = 1003;   // what was lost, the control's details
inline constexpr std::uint32_t LoginFailed = 1004;      // error code, its text
inline constexpr std::uint32_t NotReady = 1005;         // why, for how long
inline constexpr std::uint32_t ReadyAgain = 1006;       // -
inline constexpr std::uint32_t CallPlaced = 1010;       // rule, operator
inline constexpr std::uint32_t CallAnswered = 1011;     // operator, seconds to answer
inline constexpr std::uint32_t CallNotAnswered = 1012;  // operator, seconds it rang
inline constexpr std::uint32_t NoOperator = 1013;       // rule
inline constexpr std::uint32_t SettingsStored = 1020;   // names of the changed values
inline constexpr std::uint32_t PoliciesApplied = 1021;  // names of the values set by policy
inline constexpr std::uint32_t ErrorShown = 1030;       // the box's text
inline constexpr std::uint32_t Crashed = 1031;          // exception code, dump file or why none
inline constexpr std::uint32_t KioskSessionEnding = 1040; // Windows ends the session (reason)
// The guard: 2000 to 2999.
inline constexpr std::uint32_t GuardKioskStarted = 2001;   // process id
inline constexpr std::uint32_t GuardKioskRestarted = 2002; // reason, back-off, restarts in a row
inline constexpr std::uint32_t GuardPaused = 2003;         // -
inline constexpr std::uint32_t GuardResumed = 2004;        // how
inline constexpr std::uint32_t GuardSessionEnding = 2040;  // Windows ends the session (reason)
} // namespace id

struct EventDef {
    std::uint32_t id;
    EventLevel level;
    // Inserted strings %1..%n; every event carries one more, %n+1, the burst note ("" or
    // " (and 3 more since the last)").
    int strings;
    const wchar_t* symbol; // the message table's symbolic name
};

std::span<const EventDef> EventTable();
// Null for a number that is not in the table.
const EventDef* FindEvent(std::uint32_t eventId);

// The most characters of outside text in one inserted string.
inline constexpr std::size_t kMaxEventText = 256;
// Outside text made fit for an event: encoded as the session log encodes it (no line breaks or
// control characters of its own), then cut to kMaxEventText characters, never inside a UTF-16
// surrogate pair or a \xHH escape.
std::wstring EventText(std::wstring_view text);

} // namespace kiosk::eventlog
