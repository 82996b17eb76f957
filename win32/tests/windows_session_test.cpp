// The display kept on through SetThreadExecutionState, and the session notifications of a window.
#include "system/windows_session.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// What the thread has asked for last: SetThreadExecutionState answers the state before the call.
EXECUTION_STATE CurrentState() {
    const EXECUTION_STATE now = ::SetThreadExecutionState(ES_CONTINUOUS);
    ::SetThreadExecutionState(now);
    return now;
}

TEST(ExecutionState, RequiresDisplayAndSystemUntilCleared) {
    ::SetThreadExecutionState(ES_CONTINUOUS);
    {
        kiosk::win::ExecutionState state;
        ASSERT_TRUE(state.KeepDisplayOn(true));
        EXPECT_EQ(CurrentState(), ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
        ASSERT_TRUE(state.KeepDisplayOn(false));
        EXPECT_EQ(CurrentState(), ES_CONTINUOUS);
        ASSERT_TRUE(state.KeepDisplayOn(true));
    }
    // Its end clears what it asked for.
    EXPECT_EQ(CurrentState(), ES_CONTINUOUS);
}

TEST(SessionNotifications, RegisterAndUnregisterAWindow) {
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        kiosk::win::SessionNotifications notifications;
        EXPECT_TRUE(notifications.Register(window));
        EXPECT_TRUE(notifications.Register(window)); // again: the first registration is given back first
        notifications.Unregister();
        notifications.Unregister(); // twice is harmless
    }
    ::DestroyWindow(window);
}

} // namespace
