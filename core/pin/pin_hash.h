#pragma once
// The configurator PIN as it is stored: never the PIN, only its salted hash, in a form that other
// tools (a deployment script, a fleet's management) can make themselves:
//
//   byte  0       1 (the format)
//   bytes 1..4    the iteration count, unsigned little-endian, at least 100,000
//   bytes 5..20   a random salt of 16 bytes
//   bytes 21..52  PBKDF2-HMAC-SHA256 of the PIN's digits (UTF-8) with that salt and count
//
// The kiosk's key holds it as REG_BINARY ("Configurator PIN"); a policy carries it as REG_SZ of
// the 106 hex digits, since administrative templates have no binary values. Either form is taken
// from either place.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace kiosk {

inline constexpr wchar_t kConfiguratorPinValue[] = L"Configurator PIN";

inline constexpr std::uint8_t kPinHashFormat = 1;
inline constexpr std::size_t kPinHashBytes = 53;
inline constexpr std::uint32_t kPinMinIterations = 100'000;
// What set-pin writes. PBKDF2 through the system's BCrypt takes 0.2 to 1.4 s at this count under
// Wine on the test machines, depending on their load (bench/pin/pin_check.cpp), far more than the
// kiosk's window may stall, so the kiosk checks a PIN on a worker thread, never on its window's
// thread; the count stays at the format's floor so that a person typing the right PIN on a slow
// terminal does not wait longer than that.
inline constexpr std::uint32_t kPinDefaultIterations = kPinMinIterations;
inline constexpr std::size_t kPinMinDigits = 4;
inline constexpr std::size_t kPinMaxDigits = 12;

using PinSalt = std::array<std::uint8_t, 16>;
using PinKey = std::array<std::uint8_t, 32>;

struct PinHash {
    std::uint32_t iterations = kPinDefaultIterations;
    PinSalt salt{};
    PinKey key{};
    bool operator==(const PinHash&) const = default;
};

// The system's cryptography, as the PIN needs it.
class IPinCrypto {
public:
    virtual ~IPinCrypto() = default;
    // PBKDF2-HMAC-SHA256, 32 bytes; throws KioskError when the system cannot compute it.
    virtual PinKey DerivePbkdf2Sha256(std::string_view password, const PinSalt& salt, std::uint32_t iterations) = 0;
    // A salt from the system's cryptographic random source; throws KioskError when it has none.
    virtual PinSalt RandomSalt() = 0;
};

// 4 to 12 digits 0-9, nothing else.
bool IsValidPin(std::wstring_view pin);

// The 53 bytes; and back (nothing for another length, another format byte, or fewer than 100,000
// iterations).
std::vector<std::uint8_t> EncodePinHash(const PinHash& hash);
std::optional<PinHash> DecodePinHash(const std::vector<std::uint8_t>& bytes);
// The 106 hex digits (lower case); and back (either case, blanks around it allowed).
std::wstring PinHashHex(const PinHash& hash);
std::optional<PinHash> PinHashFromHex(std::wstring_view hex);
// A registry value in either form: REG_BINARY of the bytes, or REG_SZ of the hex digits.
std::optional<PinHash> PinHashFromValue(const RegValue& value);

// The hash of a new PIN with a fresh salt.
PinHash MakePinHash(IPinCrypto& crypto, std::wstring_view pin, std::uint32_t iterations = kPinDefaultIterations);
// Whether `derived` (PBKDF2 of the entered PIN with the hash's salt and count) is the stored key,
// compared in constant time.
bool PinKeyMatches(const PinHash& hash, const PinKey& derived);

} // namespace kiosk
