/*
 * Keeps the display and system awake for the calling thread, and signs one window up for session
 * change messages. Both classes remember what took effect, so that their destructors undo only
 * that.
 */
#include "system/windows_session.h"

#include "base/system_library.h"

namespace kiosk::win {

namespace {
constexpr DWORD kNotifyForThisSession = 0; // NOTIFY_FOR_THIS_SESSION
using RegisterFn = BOOL(WINAPI*)(HWND, DWORD);
using UnregisterFn = BOOL(WINAPI*)(HWND);
} // namespace

ExecutionState::~ExecutionState() {
    if (required_) ::SetThreadExecutionState(ES_CONTINUOUS);
}

bool ExecutionState::KeepDisplayOn(bool on) {
    const EXECUTION_STATE state = on ? ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    if (::SetThreadExecutionState(state) == 0) return false; // 0: refused, the previous state holds
    // Set only after Windows accepted the state: when a release is refused, this stays true and
    // the destructor tries the release again.
    required_ = on;
    return true;
}

bool SessionNotifications::Register(HWND window) {
    Unregister();
    auto registerFn = SystemFunction<RegisterFn>(L"wtsapi32.dll", "WTSRegisterSessionNotification");
    // A failure leaves window_ null, so Unregister has nothing to undo.
    if (!registerFn || !registerFn(window, kNotifyForThisSession)) return false;
    window_ = window;
    return true;
}

void SessionNotifications::Unregister() noexcept {
    if (!window_) return;
    if (auto unregisterFn = SystemFunction<UnregisterFn>(L"wtsapi32.dll", "WTSUnRegisterSessionNotification"))
        unregisterFn(window_);
    window_ = nullptr;
}

} // namespace kiosk::win
