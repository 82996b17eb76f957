/*
 * Turns the command line into what the start has to do, and judges the result code of the class
 * check. The line goes through SplitCommandLine and ParseSwitch; the switch found then leads to
 * SwitchMessage, for relaying to a running kiosk, or to StartOptionsFor, for a kiosk that starts
 * with it. A hang-up or terminate switch sets no start option, so it has an effect only as a
 * message. The functions share no state and work from their arguments alone.
 */
#include "kiosk/startup.h"

#include "base/text.h"

namespace kiosk {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
    auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    size_t i = 0;
    // The program's name: no escapes in it.
    if (i < line.size() && line[i] == L'"') {
        const size_t close = line.find(L'"', i + 1);
        // Without a closing quote the name takes the whole line and there are no arguments.
        i = close == std::wstring_view::npos ? line.size() : close + 1;
    } else {
        while (i < line.size() && !blank(line[i])) ++i;
    }
    std::vector<std::wstring> args;
    std::wstring current;
    bool inArgument = false, quoted = false;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (blank(c) && !quoted) {
            if (inArgument) args.push_back(std::move(current));
            // The move leaves the string's content unspecified, so it must be cleared before the
            // next argument.
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        // Set before quotes are looked at, so that "" on its own gives an empty argument rather
        // than none.
        inArgument = true;
        if (c == L'\\') {
            size_t backslashes = 0;
            for (; i < line.size() && line[i] == L'\\'; ++i) ++backslashes;
            if (i < line.size() && line[i] == L'"') {
                current.append(backslashes / 2, L'\\');
                // Three backslashes and a quote give one backslash and a literal quote; two give
                // one backslash and leave the quote in place.
                if (backslashes % 2 == 1) {
                    current += L'"'; // an escaped quote
                    ++i;
                }
                // else the quote opens or closes, in the next round
            } else {
                current.append(backslashes, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            ++i;
            if (!quoted) {
                quoted = true;
                continue;
            }
            // A closing quote; a quote right after it is a literal one (a third opens again).
            quoted = false;
            if (i < line.size() && line[i] == L'"') {
                current += L'"';
                ++i;
            }
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument) args.push_back(std::move(current));
    return args;
}

KioskSwitch ParseSwitch(const std::vector<std::wstring>& args) {
    if (args.empty()) return KioskSwitch::None;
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

StartOptions StartOptionsFor(KioskSwitch sw) {
    StartOptions options;
    options.callOnFirstAbook = sw == KioskSwitch::Call;
    options.showConfigurator = sw == KioskSwitch::Config;
    return options;
}

ClassCheckOutcome ClassCheck(std::int32_t hresult) {
    if (hresult == 0) return {true, {}};
    if (hresult == kRegdbClassNotReg) return {false, L"Veltrane SDK for Windows is not installed in your system"};
    if (hresult == kRegdbReadRegDb) return {false, L"Error reading Registry"};
    // Any other failure ends the start without a message.
    return {false, {}};
}

} // namespace kiosk
