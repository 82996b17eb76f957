#include "kiosk_app.h"

namespace kiosk::app {

KioskApp::KioskApp(HINSTANCE instance)
    : mainWindow_(instance),
      kiosk_(KioskMain::Deps{registry_, protector_, logFile_, clock_, random_, mainWindow_, *this, *this, *this, &policies_}) {
    mainWindow_.Attach(kiosk_);
    mainWindow_.AttachProcess(exit_);
}

KioskApp::~KioskApp() {
    // The windows go while the core they report to still exists.
    mainWindow_.Destroy();
}

void KioskApp::Start(KioskSwitch sw) {
    // The switches reach the core before the control is hosted: its start event may come during
    // the hosting and must find them.
    if (sw == KioskSwitch::Call) kiosk_.SetAfterMustCall(true);
    if (sw == KioskSwitch::Config) kiosk_.SetAfterMustShowConfigurator(true);
    mainWindow_.Create();
    mainWindow_.Show();
}

bool KioskApp::PreTranslateMessage(const MSG& msg) { return mainWindow_.PreTranslateMessage(msg); }

} // namespace kiosk::app
