/*
 * Holds the fixed table of events and makes outside text fit for them. FindEvent hands out
 * pointers into a constant array, so they stay valid for the whole run. EventText encodes before
 * it cuts, because escapes lengthen the text.
 */
#include "eventlog/event_table.h"

#include <algorithm>

#include "base/session_log.h"

namespace kiosk::eventlog {

namespace {
using L = EventLevel;
// The third column decides how many strings EventReporter::Report passes on, so it must agree with
// the event's message. The burst note takes the next place: %3 for an event with 2 strings, %1 for
// one with 0.
constexpr EventDef kEvents[] = {
    {id::KioskStarted, L::Information, 2, L"MSG_KIOSK_STARTED"},
    {id::Connected, L::Information, 1, L"MSG_CONNECTED"},
    {id::LoggedIn, L::Information, 1, L"MSG_LOGGED_IN"},
    {id::ConnectionLost, L::Warning, 2, L"MSG_CONNECTION_LOST"},
    {id::LoginFailed, L::Error, 2, L"MSG_LOGIN_FAILED"},
    {id::NotReady, L::Warning, 2, L"MSG_NOT_READY"},
    {id::ReadyAgain, L::Information, 0, L"MSG_READY_AGAIN"},
    {id::CallPlaced, L::Information, 2, L"MSG_CALL_PLACED"},
    {id::CallAnswered, L::Information, 2, L"MSG_CALL_ANSWERED"},
    {id::CallNotAnswered, L::Warning, 2, L"MSG_CALL_NOT_ANSWERED"},
    {id::NoOperator, L::Warning, 1, L"MSG_NO_OPERATOR"},
    {id::SettingsStored, L::Information, 1, L"MSG_SETTINGS_STORED"},
    {id::PoliciesApplied, L::Information, 1, L"MSG_POLICIES_APPLIED"},
    {id::ErrorShown, L::Error, 1, L"MSG_ERROR_SHOWN"},
    {id::Crashed, L::Error, 2, L"MSG_CRASHED"},
    {id::KioskSessionEnding, L::Information, 1, L"MSG_KIOSK_SESSION_ENDING"},
    {id::GuardKioskStarted, L::Information, 1, L"MSG_GUARD_KIOSK_STARTED"},
    {id::GuardKioskRestarted, L::Warning, 3, L"MSG_GUARD_KIOSK_RESTARTED"},
    {id::GuardPaused, L::Information, 0, L"MSG_GUARD_PAUSED"},
    {id::GuardResumed, L::Information, 1, L"MSG_GUARD_RESUMED"},
    {id::GuardSessionEnding, L::Information, 1, L"MSG_GUARD_SESSION_ENDING"},
};
} // namespace

std::span<const EventDef> EventTable() { return kEvents; }

const EventDef* FindEvent(std::uint32_t eventId) {
    const auto it = std::find_if(std::begin(kEvents), std::end(kEvents), [&](const EventDef& e) { return e.id == eventId; });
    return it == std::end(kEvents) ? nullptr : &*it;
}

std::wstring EventText(std::wstring_view text) {
    std::wstring out = EncodeLogText(text);
    if (out.size() <= kMaxEventText) return out;
    std::size_t cut = kMaxEventText;
    // Not between the halves of a surrogate pair.
    if (out[cut - 1] >= 0xD800 && out[cut - 1] <= 0xDBFF) --cut;
    // Not inside an escape: "\x1" would read as another character.
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
        // Looks back for an escape that the cut would split. With cut at 256 and an escape
        // starting at 254, 254 + 4 lies past the cut, so the text ends at 254. One starting at 252
        // ends exactly at the cut and stays whole.
        const std::size_t at = cut - back;
        if (out[at] == L'\\' && at + 1 < out.size() && out[at + 1] == L'x' && at + 4 > cut) {
            cut = at;
            break;
        }
    }
    out.resize(cut);
    return out;
}

} // namespace kiosk::eventlog
