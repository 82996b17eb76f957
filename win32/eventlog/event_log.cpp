/*
 * Writes event records to the Windows Event Log. The first report opens the source, later ones
 * reuse its handle, and the destructor closes it. A failed opening leaves the handle null, so the
 * next report tries again.
 */
#include "eventlog/event_log.h"

#include <vector>

#include "base/kiosk_error.h"
#include "system/log_file.h"

namespace kiosk::win {

namespace {
WORD EventType(eventlog::EventLevel level) {
    switch (level) {
    case eventlog::EventLevel::Warning: return EVENTLOG_WARNING_TYPE;
    case eventlog::EventLevel::Error: return EVENTLOG_ERROR_TYPE;
    // Information, like any value outside the enum, falls through to the return below.
    case eventlog::EventLevel::Information: break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}
} // namespace

EventLogSink::~EventLogSink() {
    if (handle_) ::DeregisterEventSource(handle_);
}

void EventLogSink::Report(const eventlog::EventRecord& event) {
    if (!handle_) {
        // Without the package's registration the source still opens (Windows then shows the
        // inserted strings without the message text).
        handle_ = ::RegisterEventSourceW(nullptr, source_.c_str());
        if (!handle_)
            throw KioskError(L"RegisterEventSource(" + source_ + L") failed: " + SystemErrorText(::GetLastError()));
    }
    // Holds only pointers into the record's own strings, which must stay unchanged until
    // ReportEventW returns.
    std::vector<LPCWSTR> strings;
    strings.reserve(event.strings.size());
    for (const std::wstring& text : event.strings) strings.push_back(text.c_str());
    if (!::ReportEventW(handle_, EventType(event.level), 0, event.id, nullptr, static_cast<WORD>(strings.size()), 0,
                        strings.empty() ? nullptr : strings.data(), nullptr))
        throw KioskError(L"ReportEvent(" + std::to_wstring(event.id) + L") failed: " + SystemErrorText(::GetLastError()));
}

} // namespace kiosk::win
