#pragma once
// The PIN asked before the configurator opens: where the stored hash comes from, the lockout after
// wrong PINs (kept by the kiosk across prompts), and one prompt's decisions. The window
// (win32/pin/pin_window.*) shows what PinPrompt answers and runs the derivation that a check
// needs on a worker thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/monotonic_clock.h"
#include "pin/pin_hash.h"
#include "settings/policy.h"

namespace kiosk {

inline constexpr int kPinMaxWrong = 5;
inline constexpr std::int64_t kPinLockoutMs = 5 * 60 * 1000;
// The prompt closes itself (as Cancel) after this long without input.
inline constexpr std::int64_t kPinIdleCloseMs = 60 * 1000;

// Milliseconds from a fixed start that only ever grows (not the wall clock, which a person or a
// time server may set back).
// The configurator PIN in force: a policy's (REG_SZ hex) before the kiosk's own (REG_BINARY or
// REG_SZ hex). A value that is present but not a usable hash is `invalid`: the configurator then
// stays closed rather than open without a PIN.
struct ConfiguratorPin {
    std::optional<PinHash> hash;
    bool invalid = false;
    bool fromPolicy = false;
    std::vector<std::wstring> ignored; // policy values passed over, for the log
    bool Required() const { return hash.has_value() || invalid; }
};
ConfiguratorPin ReadConfiguratorPin(IRegistry& registry, IPolicyStore* policies);

// Wrong PINs in a row and the lockout they lead to. Lives as long as the kiosk's process, so that
// closing and opening the prompt again does not start the count anew.
class PinLockout {
public:
    explicit PinLockout(IMonotonicClock& clock) : clock_(clock) {}
    // Milliseconds until PINs are taken again; 0 when they are taken now. The count starts anew
    // once a lockout has run out.
    std::int64_t RemainingMs();
    // A wrong PIN: its number in the row (1 to 5); the fifth locks.
    int Wrong();
    void Right() { wrongInRow_ = 0; }

private:
    IMonotonicClock& clock_;
    int wrongInRow_ = 0;
    std::optional<std::int64_t> lockedUntil_;
};

enum class PinStep {
    Check,    // derive the entry's key (PinPrompt::Checked follows)
    Accepted, // close: the configurator opens
    Retry,    // show the message, take another PIN
};

struct PinReply {
    PinStep step = PinStep::Retry;
    std::wstring message; // for the prompt's message line; empty: none
};

// One opening of the prompt.
class PinPrompt {
public:
    using Log = std::function<void(const std::wstring&)>;
    PinPrompt(const PinHash& hash, PinLockout& lockout, IMonotonicClock& clock, Log log);

    const PinHash& Hash() const { return hash_; }
    // The line shown when the prompt opens (a lockout still running says so at once).
    std::wstring OpeningMessage();
    // A key, a digit or a removal: the prompt is not idle.
    void Input();
    // OK with what the field holds.
    PinReply Submit(std::wstring_view entry);
    // The derivation that Submit asked for has ended with `derived`, or failed with `error`.
    PinReply Checked(const PinKey& derived);
    PinReply CheckFailed(const std::wstring& error);
    // True once the prompt has had no input for a minute (never while a check runs): it closes as
    // Cancel.
    bool IdleExpired();

private:
    PinReply WrongPin();
    std::wstring LockedMessage(std::int64_t remainingMs) const;

    PinHash hash_;
    PinLockout& lockout_;
    IMonotonicClock& clock_;
    Log log_;
    std::int64_t lastInput_;
    bool checking_ = false;
};

// What the kiosk asks of the prompt's window.
class IPinPromptPort {
public:
    virtual ~IPinPromptPort() = default;
    // Shows the prompt modally over the kiosk; true when it closed with the right PIN.
    virtual bool AskPin(PinPrompt& prompt) = 0;
};

} // namespace kiosk
