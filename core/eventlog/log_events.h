#pragma once
// Which event for which session-log line: the one place where what the kiosk and the guard do
// becomes an Event Log event. It sees every line handed to a session log (ILogObserver), written
// or not, and keeps the little state that some events need (the call that rings, why the guard
// restarts, the account that logs in).
#include <cstdint>
#include <optional>
#include <string>

#include "base/session_log.h"
#include "eventlog/event_reporter.h"
#include "settings/settings.h"

namespace kiosk::eventlog {

// The configurator's name of a calling rule, as events show it.
std::wstring CallRuleName(TCallToType rule);

class LogEvents final : public ILogObserver {
public:
    LogEvents(EventReporter& reporter, IMonotonicClock& clock) : reporter_(reporter), clock_(clock) {}

    // The kiosk has started (no log line says so with its version and process).
    void KioskStarted(const std::wstring& version, std::uint32_t pid);
    // The calling rule the events of calls name (the kiosk's settings, once read).
    void SetCallRule(TCallToType rule) { rule_ = CallRuleName(rule); }

    void OnLogLine(const std::wstring& message) noexcept override;

private:
    void Map(const std::wstring& line);
    void StateChanged(long long newState);
    void CallEnded(bool answered);

    EventReporter& reporter_;
    IMonotonicClock& clock_;
    std::wstring rule_;
    std::wstring account_; // the last "Try login"
    struct Ringing {
        std::wstring called;
        std::int64_t since = 0;
    };
    std::optional<Ringing> ringing_;
    // The guard's restart, gathered from its lines until "restarting it".
    std::wstring exitCode_;
    std::wstring restartWhy_;
    std::wstring backOff_;
};

} // namespace kiosk::eventlog
