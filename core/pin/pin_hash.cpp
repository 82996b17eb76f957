/*
 * Converts a PIN hash between its struct, a fixed byte layout, hex text and a registry value, and
 * makes and compares hashes. Binary and text input both end in DecodePinHash, so the same length,
 * format and iteration checks hold for either. Unusable stored input gives an empty optional,
 * whereas MakePinHash throws on bad arguments.
 */
#include "pin/pin_hash.h"

#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

namespace {

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

} // namespace

bool IsValidPin(std::wstring_view pin) {
    if (pin.size() < kPinMinDigits || pin.size() > kPinMaxDigits) return false;
    // Only the ASCII range passes, so digits of other scripts are refused.
    for (wchar_t c : pin)
        if (c < L'0' || c > L'9') return false;
    return true;
}

std::vector<std::uint8_t> EncodePinHash(const PinHash& hash) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPinHashBytes);
    bytes.push_back(kPinHashFormat);
    // Shifting puts the low byte first whatever the machine's byte order: 100000 is 0x000186A0 and
    // is stored as A0 86 01 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(hash.iterations >> (8 * i)));
    bytes.insert(bytes.end(), hash.salt.begin(), hash.salt.end());
    bytes.insert(bytes.end(), hash.key.begin(), hash.key.end());
    return bytes;
}

std::optional<PinHash> DecodePinHash(const std::vector<std::uint8_t>& bytes) {
    // The length is tested first, so reading bytes[0] and the fixed offsets below stay in range,
    // and the last copy fills the key exactly (53 - 21 = 32).
    if (bytes.size() != kPinHashBytes || bytes[0] != kPinHashFormat) return std::nullopt;
    PinHash hash;
    hash.iterations = 0;
    for (int i = 0; i < 4; ++i) hash.iterations |= static_cast<std::uint32_t>(bytes[1 + i]) << (8 * i);
    if (hash.iterations < kPinMinIterations) return std::nullopt;
    std::copy(bytes.begin() + 5, bytes.begin() + 21, hash.salt.begin());
    std::copy(bytes.begin() + 21, bytes.end(), hash.key.begin());
    return hash;
}

std::wstring PinHashHex(const PinHash& hash) {
    static constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    for (std::uint8_t b : EncodePinHash(hash)) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::optional<PinHash> PinHashFromHex(std::wstring_view hex) {
    while (!hex.empty() && IsBlank(hex.front())) hex.remove_prefix(1);
    while (!hex.empty() && IsBlank(hex.back())) hex.remove_suffix(1);
    // The exact length is even, so hex[i + 1] exists for each pair below.
    if (hex.size() != 2 * kPinHashBytes) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return DecodePinHash(bytes);
}

std::optional<PinHash> PinHashFromValue(const RegValue& value) {
    if (value.type == static_cast<std::uint32_t>(RegType::Binary)) return DecodePinHash(value.data);
    if (value.type != static_cast<std::uint32_t>(RegType::Sz)) return std::nullopt;
    // UTF-16LE, ending at the first NUL as every stored text does.
    std::wstring text;
    // An odd last byte is left out; empty data gives empty text, which PinHashFromHex refuses by
    // its length.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        const wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
        if (c == L'\0') break;
        text += c;
    }
    return PinHashFromHex(text);
}

PinHash MakePinHash(IPinCrypto& crypto, std::wstring_view pin, std::uint32_t iterations) {
    if (!IsValidPin(pin)) throw KioskError(L"A PIN has 4 to 12 digits");
    // The same floor as in DecodePinHash: a hash made with fewer iterations could not be read
    // back.
    if (iterations < kPinMinIterations) throw KioskError(L"A PIN hash needs at least 100000 iterations");
    PinHash hash;
    hash.iterations = iterations;
    hash.salt = crypto.RandomSalt();
    hash.key = crypto.DerivePbkdf2Sha256(ToUtf8(pin), hash.salt, iterations);
    return hash;
}

bool PinKeyMatches(const PinHash& hash, const PinKey& derived) {
    // Every byte is looked at whatever the earlier ones were, so that the time taken says nothing
    // about how much of the key was right.
    std::uint8_t difference = 0;
    // XOR leaves a set bit wherever two bytes differ and OR keeps it, so 0x5A against 0x5B leaves
    // 1 whatever follows.
    for (std::size_t i = 0; i < derived.size(); ++i) difference |= static_cast<std::uint8_t>(hash.key[i] ^ derived[i]);
    return difference == 0;
}

} // namespace kiosk
