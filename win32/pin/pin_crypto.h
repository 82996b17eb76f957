#pragma once
// The PIN's cryptography through the system's BCrypt, loaded from the system folder when a PIN is
// made or checked (a kiosk without a PIN never loads it); and the lockout's clock.
#include <windows.h>

#include "pin/pin_hash.h"
#include "pin/pin_prompt.h"

namespace kiosk::win {

// Safe to use from any thread: each call holds the library for itself.
class BcryptPinCrypto final : public kiosk::IPinCrypto {
public:
    kiosk::PinKey DerivePbkdf2Sha256(std::string_view password, const kiosk::PinSalt& salt,
                                     std::uint32_t iterations) override;
    kiosk::PinSalt RandomSalt() override;
};

// GetTickCount64: milliseconds since the system started, never set back.
class TickClock final : public kiosk::IMonotonicClock {
public:
    std::int64_t MillisecondsNow() override { return static_cast<std::int64_t>(::GetTickCount64()); }
};

} // namespace kiosk::win
