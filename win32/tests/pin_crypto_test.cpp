// The PIN's cryptography over the system's BCrypt: the hash that another implementation
// (Python's hashlib.pbkdf2_hmac) made checks the right PIN only, and salts are fresh. The time a
// check takes is printed by bench/pin/pin_check.cpp.
#include "pin/pin_crypto.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace {

// bytes([1]) + struct.pack('<I', 100000) + salt + hashlib.pbkdf2_hmac('sha256', b'2580', salt, 100000),
// salt = bytes(range(0xa0, 0xb0)).
constexpr wchar_t kHash2580[] =
    L"01a0860100a0a1a2a3a4a5a6a7a8a9aaabacadaeafd50d1e396be3cdf09b6f0863e34e8701d405981875e61c7f172638b2cbfd621b";

TEST(BcryptPinCrypto, ChecksAHashMadeByAnotherImplementation) {
    kiosk::win::BcryptPinCrypto crypto;
    const auto hash = kiosk::PinHashFromHex(kHash2580);
    ASSERT_TRUE(hash);
    const struct {
        const char* pin;
        bool matches;
    } rows[] = {{"2580", true}, {"2581", false}, {"02580", false}, {"258", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pin);
        EXPECT_EQ(kiosk::PinKeyMatches(*hash, crypto.DerivePbkdf2Sha256(row.pin, hash->salt, hash->iterations)),
                  row.matches);
    }
}

TEST(BcryptPinCrypto, ANewHashHasAFreshSaltAndChecks) {
    kiosk::win::BcryptPinCrypto crypto;
    const kiosk::PinHash first = kiosk::MakePinHash(crypto, L"4711");
    const kiosk::PinHash second = kiosk::MakePinHash(crypto, L"4711");
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.key, second.key);
    EXPECT_EQ(first.iterations, kiosk::kPinDefaultIterations);
    EXPECT_TRUE(kiosk::PinKeyMatches(first, crypto.DerivePbkdf2Sha256("4711", first.salt, first.iterations)));
    EXPECT_TRUE(kiosk::PinKeyMatches(second, crypto.DerivePbkdf2Sha256("4711", second.salt, second.iterations)));
}

} // namespace
