#pragma once
// The Windows Event Log: the adapter that writes the core's events (RegisterEventSourceW,
// ReportEventW) and the one object a program owns to report from its session log's lines.
#include <windows.h>

#include <functional>
#include <string>

#include "base/tick_clock.h"
#include "eventlog/event_reporter.h"
#include "eventlog/log_events.h"

namespace kiosk::win {

// Writes to the Application log under the kiosk's source, registered at the first event. Throws
// KioskError when the source cannot be registered or an event cannot be written.
class EventLogSink final : public eventlog::IEventSink {
public:
    explicit EventLogSink(std::wstring source = eventlog::kEventSource) : source_(std::move(source)) {}
    ~EventLogSink() override;
    EventLogSink(const EventLogSink&) = delete;
    EventLogSink& operator=(const EventLogSink&) = delete;

    void Report(const eventlog::EventRecord& event) override;

private:
    std::wstring source_;
    HANDLE handle_ = nullptr;
};

// Everything a program needs to report events: hand Observer() to its session log.
class EventLog {
public:
    // `logLine`: a line for the program's session log (the Event Log's own failure, once).
    explicit EventLog(std::function<void(const std::wstring&)> logLine)
        : reporter_(sink_, clock_, std::move(logLine)), events_(reporter_, clock_) {}

    void SetEnabled(bool enabled) { reporter_.SetEnabled(enabled); }
    eventlog::LogEvents& Events() { return events_; }
    ILogObserver& Observer() { return events_; }

private:
    EventLogSink sink_;
    TickClock clock_;
    eventlog::EventReporter reporter_;
    eventlog::LogEvents events_;
};

} // namespace kiosk::win
