/*
 * Turns the first command-line argument into a switch, a switch into its message number, and the
 * HRESULT of a class check into go or stop with a text.
 */
#include "startup.h"

#include "text.h"

namespace kiosk {

KioskSwitch ParseSwitch(const std::vector<std::wstring>& args) {
    if (args.empty()) return KioskSwitch::None;
    // Case and outer blanks go first; the comparisons are then exact, so "-calls" is None.
    const std::wstring arg = TrimControl(AsciiLower(args.front()));
    if (arg == L"-call") return KioskSwitch::Call;
    if (arg == L"-hangup") return KioskSwitch::HangUp;
    if (arg == L"-config") return KioskSwitch::Config;
    if (arg == L"-terminate") return KioskSwitch::Terminate;
    return KioskSwitch::None;
}

unsigned SwitchMessage(KioskSwitch sw) {
    switch (sw) {
    case KioskSwitch::Call: return kWmKioskCall;
    case KioskSwitch::HangUp: return kWmKioskHangUp;
    case KioskSwitch::Config: return kWmKioskConfig;
    case KioskSwitch::Terminate: return kWmKioskTerminate;
    case KioskSwitch::None: break;
    }
    return 0;
}

ClassCheckOutcome ClassCheck(std::int32_t hresult) {
    if (hresult == 0) return {true, {}};
    if (hresult == kRegdbClassNotReg) return {false, L"Veltrane SDK for Windows is not installed in your system"};
    if (hresult == kRegdbReadRegDb) return {false, L"Error reading Registry"};
    // Other nonzero codes, even 1, stop with an empty text.
    return {false, {}};
}

} // namespace kiosk
