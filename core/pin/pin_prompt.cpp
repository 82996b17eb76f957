#include "pin/pin_prompt.h"

#include "base/text.h"

namespace kiosk {

ConfiguratorPin ReadConfiguratorPin(IRegistry& registry, IPolicyStore* policies) {
    ConfiguratorPin pin;
    if (policies) {
        PolicyReader reader(*policies);
        const std::optional<std::wstring> text = reader.Text(kConfiguratorPinValue);
        pin.ignored = reader.Ignored();
        // An enabled policy with nothing typed into it sets no PIN: the kiosk's own value counts.
        if (text && text->find_first_not_of(L" \t\r\n") != std::wstring::npos) {
            pin.fromPolicy = true;
            pin.hash = PinHashFromHex(*text);
            pin.invalid = !pin.hash;
            return pin;
        }
    }
    try {
        auto key = registry.Open(kSettingsKey);
        if (!key) return pin;
        const std::optional<RegValue> value = key->Query(kConfiguratorPinValue);
        if (!value) return pin;
        pin.hash = PinHashFromValue(*value);
        pin.invalid = !pin.hash;
    } catch (const std::exception&) {
        // A value that is there but cannot be read keeps the configurator closed.
        pin.invalid = true;
    }
    return pin;
}

std::int64_t PinLockout::RemainingMs() {
    if (!lockedUntil_) return 0;
    const std::int64_t left = *lockedUntil_ - clock_.NowMs();
    if (left > 0) return left;
    lockedUntil_.reset();
    wrongInRow_ = 0;
    return 0;
}

int PinLockout::Wrong() {
    const int number = ++wrongInRow_;
    if (number >= kPinMaxWrong) lockedUntil_ = clock_.NowMs() + kPinLockoutMs;
    return number;
}

PinPrompt::PinPrompt(const PinHash& hash, PinLockout& lockout, IMonotonicClock& clock, Log log)
    : hash_(hash), lockout_(lockout), clock_(clock), log_(std::move(log)), lastInput_(clock.NowMs()) {}

std::wstring PinPrompt::OpeningMessage() {
    const std::int64_t remaining = lockout_.RemainingMs();
    return remaining > 0 ? LockedMessage(remaining) : L"Enter the PIN";
}

void PinPrompt::Input() { lastInput_ = clock_.NowMs(); }

bool PinPrompt::IdleExpired() {
    return !checking_ && clock_.NowMs() - lastInput_ >= kPinIdleCloseMs;
}

PinReply PinPrompt::Submit(std::wstring_view entry) {
    Input();
    if (checking_) return {PinStep::Retry, L"Checking the PIN..."};
    // Refused without looking at it: during a lockout even the right PIN does not open.
    if (const std::int64_t remaining = lockout_.RemainingMs(); remaining > 0)
        return {PinStep::Retry, LockedMessage(remaining)};
    if (entry.empty()) return {PinStep::Retry, L"Enter the PIN"};
    // No stored PIN has another form, so anything else is wrong without a derivation.
    if (!IsValidPin(entry)) return WrongPin();
    checking_ = true;
    return {PinStep::Check, L"Checking the PIN..."};
}

PinReply PinPrompt::Checked(const PinKey& derived) {
    checking_ = false;
    Input();
    if (!PinKeyMatches(hash_, derived)) return WrongPin();
    lockout_.Right();
    log_(L"Configurator PIN: accepted");
    return {PinStep::Accepted, {}};
}

PinReply PinPrompt::CheckFailed(const std::wstring& error) {
    // Not the person's fault: it does not count as a wrong PIN.
    checking_ = false;
    Input();
    log_(L"Configurator PIN: the PIN could not be checked: " + error);
    return {PinStep::Retry, L"The PIN cannot be checked on this terminal"};
}

PinReply PinPrompt::WrongPin() {
    const int number = lockout_.Wrong();
    log_(L"Configurator PIN: wrong PIN (" + Dec(number) + L" of " + Dec(kPinMaxWrong) + L")");
    if (number < kPinMaxWrong) return {PinStep::Retry, L"Wrong PIN, please try again"};
    log_(L"Configurator PIN: locked for 5 minutes after 5 wrong PINs");
    return {PinStep::Retry, LockedMessage(lockout_.RemainingMs())};
}

std::wstring PinPrompt::LockedMessage(std::int64_t remainingMs) const {
    const std::int64_t minutes = (remainingMs + 59'999) / 60'000;
    return L"Too many wrong PINs: try again in " + Dec(minutes) + (minutes == 1 ? L" minute" : L" minutes");
}

} // namespace kiosk
