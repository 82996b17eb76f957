#pragma once
// The composition root: owns the adapters, the core and the windows, and wires them together.
// Windows report what happened to the core; the core decides and answers through its ports,
// which are implemented here or by the windows this object owns.
#include <windows.h>

#include "base/tick_clock.h"
#include "system/app_exit.h"
#include "system/clock.h"
#include "system/data_protection.h"
#include "eventlog/event_log.h"
#include "kiosk/kiosk.h"
#include "system/log_file.h"
#include "overlays/chat_window.h"
#include "kiosk/main_window.h"
#include "system/policy_store.h"
#include "overlays/promo_window.h"
#include "base/random.h"
#include "system/registry.h"
#include "kiosk/startup.h"
#include "system/windows_session.h"

namespace kiosk::app {

class KioskApp final : public IKioskTimers {
public:
    // `options`: what the command-line switch asks of this start ("-call", "-config").
    KioskApp(HINSTANCE instance, StartOptions options);
    ~KioskApp() override;
    KioskApp(const KioskApp&) = delete;
    KioskApp& operator=(const KioskApp&) = delete;

    // Creates the windows (loading settings and pictures, hosting the control) and shows the
    // main window.
    void Start();
    // Keyboard shortcuts of the windows; true when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);
    // The process's one way out ("-terminate", closing the window, the restart after the
    // configurator's OK); the loop's owner reads what was asked for once the loop has ended.
    win::AppExit& Exit() { return exit_; }
    // Destroys the overlays and the main window with the control it hosts; the core and the log
    // stay until this object goes. Also done by the destructor.
    void CloseWindows() noexcept;
    // A line in the session log (when logging is on).
    void WriteLog(const std::wstring& line) noexcept { kiosk_.WriteLog(line); }

    // IKioskTimers: window timers of the main window.
    void StartTimer(int id, std::int64_t delayMs) override;
    void StopTimer(int id) override;

private:
    // Adapters.
    win::AppExit exit_;
    win::Registry registry_;
    win::DataProtection protector_;
    win::PolicyStore policies_;
    win::LogFile logFile_;
    win::Clock clock_;
    win::ExecutionState executionState_;
    ClockSeededRandom random_;
    win::TickClock ticks_;
    // Before the core, whose session log hands it every line, and gone after it.
    win::EventLog eventLog_;
    // Windows, then the core that uses them as its view.
    HINSTANCE instance_;
    win::MainWindow mainWindow_;
    win::PromoWindow promoWindow_;
    win::ChatWindows chatWindows_;
    KioskMain kiosk_;
};

} // namespace kiosk::app
