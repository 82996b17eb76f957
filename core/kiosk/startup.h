#pragma once
// Start-up decisions: the command-line switch, relaying, and the class check.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/product.h"

namespace kiosk {

enum class KioskSwitch { None, Call, HangUp, Config, Terminate };

inline constexpr unsigned kWmKioskCall = 0x0401;
inline constexpr unsigned kWmKioskHangUp = 0x0402;
inline constexpr unsigned kWmKioskConfig = 0x0403;
inline constexpr unsigned kWmKioskTerminate = 0x0404;

// The arguments of a process's command line, split by the rules of the system's own splitter
// (CommandLineToArgvW): the program's name first (up to the next quote when it starts with one,
// else up to a blank), then arguments separated by blanks outside quotes, where 2n backslashes
// and a quote are n backslashes and a quote that opens or closes, 2n+1 backslashes and a quote
// are n backslashes and a literal quote, and a quote right after a closing quote is literal.
// The program's name is not among the result.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);
// Only the first argument counts; letter case and surrounding blanks are ignored.
KioskSwitch ParseSwitch(const std::vector<std::wstring>& args);
// The window message that relays a switch; 0 for none.
unsigned SwitchMessage(KioskSwitch sw);

// What a switch asks of the kiosk that starts with it (rather than of a running one).
struct StartOptions {
    // "-call": one call as soon as the first address book has arrived, whatever the call state.
    bool callOnFirstAbook = false;
    // "-config": the configurator opens once the control has started (a first start opens it too).
    bool showConfigurator = false;
};
StartOptions StartOptionsFor(KioskSwitch sw);

inline constexpr std::int32_t kRegdbClassNotReg = static_cast<std::int32_t>(0x80040154);
inline constexpr std::int32_t kRegdbReadRegDb = static_cast<std::int32_t>(0x80040150);

struct ClassCheckOutcome {
    bool proceed = false;
    std::wstring errorMessage; // shown before ending when not empty
};
ClassCheckOutcome ClassCheck(std::int32_t hresult);

} // namespace kiosk
