#pragma once
// Reporting events: the burst bound, the "Event Log" switch and a failing log left alone. What
// happens reaches the reporter as numbered events from one place (log_events.h); the Windows side
// (win32/eventlog) only writes them.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/monotonic_clock.h"
#include "eventlog/event_table.h"

namespace kiosk::eventlog {

struct EventRecord {
    std::uint32_t id = 0;
    EventLevel level = EventLevel::Information;
    std::vector<std::wstring> strings; // already made fit (EventText), the burst note last
};

// Writes one event to the Event Log. Throws KioskError when the source cannot be registered or the
// event cannot be written.
class IEventSink {
public:
    virtual ~IEventSink() = default;
    virtual void Report(const EventRecord& event) = 0;
};

// A monotonic millisecond count.
// The same event is reported at most once in this time; the ones in between are counted.
inline constexpr std::int64_t kBurstIntervalMs = 1000;

class EventReporter {
public:
    // `logLine` writes a line to the program's session log (the reporter's own failure).
    EventReporter(IEventSink& sink, IMonotonicClock& clock, std::function<void(const std::wstring&)> logLine)
        : sink_(sink), clock_(clock), logLine_(std::move(logLine)) {}

    // "Event Log" (0: off). On by default.
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_ && !failed_; }

    // Reports event `eventId` with its outside texts (each made fit here; missing ones are
    // empty, extra ones dropped). Never throws: a failing Event Log is logged once, and from then
    // on nothing is reported (reporting must never stall or stop the program).
    void Report(std::uint32_t eventId, std::vector<std::wstring> strings = {}) noexcept;

private:
    struct Burst {
        std::optional<std::int64_t> last; // when the event was last reported
        std::uint32_t held = 0;           // not reported since
    };

    void Fail(const std::wstring& error) noexcept;

    IEventSink& sink_;
    IMonotonicClock& clock_;
    std::function<void(const std::wstring&)> logLine_;
    bool enabled_ = true;
    bool failed_ = false;
    std::map<std::uint32_t, Burst> bursts_;
};

// The burst note of an event reported after `held` others of its kind were held back.
std::wstring BurstNote(std::uint32_t held);

} // namespace kiosk::eventlog
