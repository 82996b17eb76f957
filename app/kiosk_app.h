#pragma once
// The composition root: owns the adapters, the core and the windows, and wires them together.
// Windows report what happened to the core; the core decides and answers through its ports,
// which are implemented here or by the windows this object owns.
#include <windows.h>

#include "app_exit.h"
#include "clock.h"
#include "data_protection.h"
#include "kiosk.h"
#include "log_file.h"
#include "main_window.h"
#include "policy_store.h"
#include "random.h"
#include "registry.h"
#include "startup.h"

namespace kiosk::app {

class KioskApp final : public IKioskExtensions, public IPromoView, public IChatOverlayView, public IKioskTimers {
public:
    explicit KioskApp(HINSTANCE instance);
    ~KioskApp() override;
    KioskApp(const KioskApp&) = delete;
    KioskApp& operator=(const KioskApp&) = delete;

    // Creates the windows (loading settings and pictures, hosting the control), applies the
    // command-line switch and shows the main window.
    void Start(KioskSwitch sw);
    // Keyboard shortcuts of the windows; true when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);
    // The process's one way out ("-terminate", closing the window, the restart after the
    // configurator's OK); the loop's owner reads what was asked for once the loop has ended.
    win::AppExit& Exit() { return exit_; }

    // IPromoView: until the promo window is hosted, it does not exist and the promo never starts.
    bool Created() const override { return false; }
    bool Visible() const override { return false; }
    void Place(const Rect&) override {}
    void SoftShow() override {}
    void SoftHide() override {}
    void Play(const std::wstring&) override {}
    void Stop() override {}
    // IChatOverlayView: until the message window exists, a message is only logged.
    void ShowMessage(std::uint64_t, const ChatOverlayPlan&) override {}
    void HideMessage(std::uint64_t) override {}
    void CloseMessage(std::uint64_t) override {}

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
    ClockSeededRandom random_;
    // Windows, then the core that uses them as its view.
    win::MainWindow mainWindow_;
    KioskMain kiosk_;
};

} // namespace kiosk::app
