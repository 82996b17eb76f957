#pragma once
// The call and event trace: one JSON object per line, appended and flushed at once, so that a
// test can follow what the host did and what it was told.
#include <string>

#include <nlohmann/json.hpp>

#include "events.h"

namespace kiosk::sim {

class Trace {
public:
    // An empty path disables the trace.
    explicit Trace(std::wstring path) : path_(std::move(path)) {}

    bool Enabled() const { return !path_.empty(); }
    // Writes {"t": <ms since the module was loaded>, ...fields}. Failures are ignored: the trace
    // must never disturb the host.
    void Write(const nlohmann::ordered_json& fields) const;

    static nlohmann::ordered_json Args(const std::vector<EventArg>& args);

private:
    std::wstring path_;
};

// Milliseconds since the module was loaded.
unsigned long long TraceClock();
// GetTickCount64() when the module was loaded: where TraceClock() counts from. Another process of
// the same Wine prefix (or Windows session) reads the same tick count, so a test can place a
// trace line on its own clock.
unsigned long long TraceOrigin();

} // namespace kiosk::sim
