/*
 * Passes events on to the sink, but thins out repeats and falls silent for good after the first
 * failure. Report asks the switch, the table and the burst clock in turn before it builds a
 * record; an exception on the way ends in Fail, which closes that path.
 */
#include "eventlog/event_reporter.h"

#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk::eventlog {

std::wstring BurstNote(std::uint32_t held) {
    if (held == 0) return {};
    return L" (and " + Dec(held) + L" more since the last)";
}

void EventReporter::Report(std::uint32_t eventId, std::vector<std::wstring> strings) noexcept {
    if (!enabled_ || failed_) return;
    try {
        const EventDef* def = FindEvent(eventId);
        if (!def) return;
        const std::int64_t now = clock_.NowMs();
        Burst& burst = bursts_[eventId];
        // Written at 0 ms, an event repeated at 400 and 900 ms only raises held to 2; at 1000 ms
        // it is written with " (and 2 more since the last)". Held ones leave last alone, so steady
        // repeats still get through.
        if (burst.last && now - *burst.last < kBurstIntervalMs) {
            ++burst.held;
            return;
        }
        EventRecord record{def->id, def->level, {}};
        // Fixes the count to the table's, so that the burst note lands on %n+1.
        strings.resize(static_cast<std::size_t>(def->strings));
        for (const std::wstring& text : strings) record.strings.push_back(EventText(text));
        record.strings.push_back(BurstNote(burst.held));
        burst.last = now;
        burst.held = 0;
        sink_.Report(record);
    } catch (const std::exception& e) {
        Fail(ErrorText(e));
    } catch (...) {
        Fail(L"Unknown error");
    }
}

void EventReporter::Fail(const std::wstring& error) noexcept {
    // Set first: the line below passes the session log, which may hand it back here.
    failed_ = true;
    try {
        if (logLine_) logLine_(L"Event Log: " + error + L"; no further events are reported");
    } catch (...) {
    }
}

} // namespace kiosk::eventlog
