#pragma once
// The Windows side of the session's events: the display kept on (SetThreadExecutionState) and the
// notifications of remote connections (WTSRegisterSessionNotification).
#include <windows.h>

#include "session/windows_session.h"

namespace kiosk::win {

// SetThreadExecutionState for the thread that owns this object (the kiosk's UI thread, which lives
// as long as the process): what is required holds until changed, and ends with the thread.
class ExecutionState final : public kiosk::IExecutionState {
public:
    ExecutionState() = default;
    ~ExecutionState() override;
    ExecutionState(const ExecutionState&) = delete;
    ExecutionState& operator=(const ExecutionState&) = delete;

    bool KeepDisplayOn(bool on) override;

private:
    bool required_ = false;
};

// WM_WTSSESSION_CHANGE for one window, from Register until Unregister (before the window goes).
// wtsapi32 is looked up at run time: a system without it only misses the notices.
class SessionNotifications {
public:
    SessionNotifications() = default;
    ~SessionNotifications() { Unregister(); }
    SessionNotifications(const SessionNotifications&) = delete;
    SessionNotifications& operator=(const SessionNotifications&) = delete;

    // False when Windows refused (or has no such function); the window then hears nothing of
    // remote connections.
    bool Register(HWND window);
    void Unregister() noexcept;

private:
    HWND window_ = nullptr;
};

} // namespace kiosk::win
