#include "kiosk_app.h"

#include <algorithm>

#include "eventlog/event_settings.h"
#include "kiosk_version.h"
#include "system/crash_dump.h"

namespace kiosk::app {

KioskApp::KioskApp(HINSTANCE instance, StartOptions options)
    : eventLog_([this](const std::wstring& line) { kiosk_.WriteLog(line); }),
      instance_(instance),
      mainWindow_(instance),
      // The switch's options reach the core before the control is hosted: its start event may
      // come during the hosting and must find them.
      kiosk_(KioskMain::Deps{registry_, protector_, logFile_, clock_, random_, mainWindow_, promoWindow_,
                             chatWindows_, mainWindow_, exit_, executionState_, mainWindow_, ticks_, &policies_},
             options) {
    // Reported whether or not the session log is written; "Event Log" 0 turns it off.
    eventLog_.SetEnabled(eventlog::EventLogWanted(registry_, &policies_));
    kiosk_.SetLogObserver(&eventLog_.Observer());
    eventLog_.Events().KioskStarted(KIOSK_VERSION_TEXT, ::GetCurrentProcessId());
    mainWindow_.Attach(kiosk_);
    mainWindow_.AttachProcess(exit_);
    kiosk_.SetTimers(this);
    win::SetCrashLogger([this](const std::wstring& line) { kiosk_.WriteLog(line); });
}

KioskApp::~KioskApp() {
    CloseWindows();
    win::SetCrashLogger({});
}

void KioskApp::CloseWindows() noexcept {
    // The windows go while the core they report to still exists; the overlays before the main
    // window that owns them.
    chatWindows_.DestroyAll();
    promoWindow_.Destroy();
    mainWindow_.Destroy();
}

void KioskApp::Start() {
    mainWindow_.Create();
    eventLog_.Events().SetCallRule(kiosk_.Config().iCallToType); // the settings are read now
    mainWindow_.Show();
    // After the first frame: the overlays (the core leaves an overlay alone until it exists),
    // then the control, whose events may use them.
    auto log = [this](const std::wstring& line) { kiosk_.WriteLog(line); };
    promoWindow_.Create(win::PromoWindow::Args{instance_, mainWindow_.Handle(), log});
    chatWindows_.Attach(win::ChatWindows::Args{instance_, mainWindow_.Handle(),
                                               [this](std::uint64_t id) { kiosk_.ChatOverlayBoard().Ended(id); }, log});
    mainWindow_.HostControl();
    mainWindow_.PrepareRepaints();
}

void KioskApp::StartTimer(int id, std::int64_t delayMs) {
    const auto delay = static_cast<UINT>(std::clamp<std::int64_t>(delayMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
    if (mainWindow_.Handle()) ::SetTimer(mainWindow_.Handle(), win::kCoreTimerBase + static_cast<UINT_PTR>(id), delay, nullptr);
}

void KioskApp::StopTimer(int id) {
    if (mainWindow_.Handle()) ::KillTimer(mainWindow_.Handle(), win::kCoreTimerBase + static_cast<UINT_PTR>(id));
}

bool KioskApp::PreTranslateMessage(const MSG& msg) { return mainWindow_.PreTranslateMessage(msg); }

} // namespace kiosk::app
