// The self-closing error box: it closes by itself as if OK had been pressed, also when another
// one was opened inside its message loop (each box's time limit closes that box, not the
// innermost one). A watchdog closes whatever box is left after 30 s, and the test fails then.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cwchar>
#include <vector>

#include "base/raii.h"
#include "base/timed_box.h"
#include "base/worker_thread.h"

namespace {

using kiosk::win::ShowTimedErrorBox;
using kiosk::win::UniqueHandle;
using kiosk::win::WorkerThread;

// Closes every box of `thread` that is still open 30 s after it started, and notes that it had to.
class Watchdog {
public:
    Watchdog()
        : done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, owner = ::GetCurrentThreadId()] {
              while (::WaitForSingleObject(done_.get(), fired_ ? 1000 : 30000) == WAIT_TIMEOUT) {
                  fired_ = true;
                  ::EnumThreadWindows(owner, CloseBox, 0);
              }
          }) {}
    ~Watchdog() {
        ::SetEvent(done_.get());
        thread_.Join();
    }
    // True when a box did not close by itself.
    bool Fired() const { return fired_; }

private:
    static BOOL CALLBACK CloseBox(HWND window, LPARAM) {
        wchar_t name[16] = L"";
        ::GetClassNameW(window, name, 16);
        if (wcscmp(name, L"#32770") == 0) ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        return TRUE;
    }
    UniqueHandle done_;
    std::atomic<bool> fired_{false};
    WorkerThread thread_;
};

TEST(TimedBox, ClosesByItselfAsIfOkHadBeenPressed) {
    const Watchdog watchdog;
    EXPECT_EQ(ShowTimedErrorBox(nullptr, L"closes in a second", L"Timed box test", 1), IDOK);
    EXPECT_FALSE(watchdog.Fired()) << "the box did not close by itself";
}

// An error handled inside the box's own message loop (a timer, an event of the control) opens a
// second box over the first, with a longer limit. The first box's limit runs out while the second
// is open: it closes the first, and the second closes at its own.
std::vector<int> g_order;

void CALLBACK OpenInnerBox(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ShowTimedErrorBox(nullptr, L"inner, two seconds", L"Timed box test", 2);
    g_order.push_back(2);
}

TEST(TimedBox, ABoxOpenedInsideAnotherKeepsItsOwnLimit) {
    const Watchdog watchdog;
    g_order.clear();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, OpenInnerBox);
    ASSERT_NE(timer, 0u);
    ShowTimedErrorBox(nullptr, L"outer, one second", L"Timed box test", 1);
    g_order.push_back(1);
    EXPECT_EQ(g_order, (std::vector<int>{2, 1}));
    EXPECT_FALSE(watchdog.Fired()) << "a box waited for the watchdog: the outer limit closed the inner box";
}

} // namespace
