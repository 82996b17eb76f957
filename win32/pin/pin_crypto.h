#pragma once
// The PIN's cryptography through the system's BCrypt, loaded from the system folder when a PIN is
// made or checked (a kiosk without a PIN never loads it).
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

} // namespace kiosk::win
