#include "kiosk_app.h"

namespace kiosk::app {

KioskApp::KioskApp(HINSTANCE instance)
    : mainWindow_(instance),
      kiosk_(KioskMain::Deps{registry_, protector_, logFile_, clock_, random_, mainWindow_, *this, *this, *this, &policies_}) {
    mainWindow_.Attach(kiosk_);
}

KioskApp::~KioskApp() {
    // The windows go while the core they report to still exists.
    mainWindow_.Destroy();
}

void KioskApp::Start(KioskSwitch sw) {
    mainWindow_.Create();
    if (sw == KioskSwitch::Call) kiosk_.SetAfterMustCall(true);
    if (sw == KioskSwitch::Config) kiosk_.SetAfterMustShowConfigurator(true);
    mainWindow_.Show();
}

bool KioskApp::PreTranslateMessage(const MSG& msg) { return mainWindow_.PreTranslateMessage(msg); }

} // namespace kiosk::app
