#pragma once
// SHA-256, HMAC and PBKDF2 written out from their definitions (FIPS 180-4, RFC 2104, RFC 8018),
// for the native tests only: the kiosk itself derives through the system's BCrypt. Checked here
// against answers of another implementation (Python's hashlib) before anything relies on it.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "pin/pin_hash.h"

// Built optimised and left out of the sanitizers even in the debug build: the format's 100,000
// rounds would otherwise take seconds a derivation.
#pragma GCC push_options
#pragma GCC optimize("O2")
#define KIOSK_REFERENCE_HOT __attribute__((no_sanitize("address", "undefined")))

namespace kiosk::test {

class Sha256 {
public:
    KIOSK_REFERENCE_HOT void Update(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            block_[fill_++] = data[i];
            ++length_;
            if (fill_ == 64) {
                Compress();
                fill_ = 0;
            }
        }
    }
    std::array<std::uint8_t, 32> Final() {
        const std::uint64_t bits = length_ * 8;
        const std::uint8_t one = 0x80, zero = 0;
        Update(&one, 1);
        while (fill_ != 56) Update(&zero, 1);
        for (int i = 7; i >= 0; --i) {
            const std::uint8_t b = static_cast<std::uint8_t>(bits >> (8 * i));
            Update(&b, 1);
        }
        std::array<std::uint8_t, 32> out{};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
        return out;
    }

private:
    static std::uint32_t Rot(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
    KIOSK_REFERENCE_HOT void Compress() {
        static constexpr std::uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(block_[4 * i]) << 24 | static_cast<std::uint32_t>(block_[4 * i + 1]) << 16 |
                   static_cast<std::uint32_t>(block_[4 * i + 2]) << 8 | block_[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = Rot(w[i - 15], 7) ^ Rot(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = Rot(w[i - 2], 17) ^ Rot(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = h + (Rot(e, 6) ^ Rot(e, 11) ^ Rot(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const std::uint32_t t2 = (Rot(a, 2) ^ Rot(a, 13) ^ Rot(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h_[0] += a; h_[1] += b; h_[2] += c; h_[3] += d; h_[4] += e; h_[5] += f; h_[6] += g; h_[7] += h;
    }

    std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block_[64]{};
    std::size_t fill_ = 0;
    std::uint64_t length_ = 0;
};

// HMAC-SHA256 with the key's inner and outer pads hashed once, as PBKDF2 uses the same key each
// round.
class HmacSha256 {
public:
    explicit HmacSha256(std::string_view key) {
        std::uint8_t block[64]{};
        if (key.size() > 64) {
            Sha256 h;
            h.Update(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
            const auto digest = h.Final();
            std::memcpy(block, digest.data(), digest.size());
        } else {
            std::memcpy(block, key.data(), key.size());
        }
        std::uint8_t pad[64];
        for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
        inner_.Update(pad, 64);
        for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5c;
        outer_.Update(pad, 64);
    }
    KIOSK_REFERENCE_HOT std::array<std::uint8_t, 32> Mac(const std::uint8_t* data, std::size_t size) const {
        Sha256 inner = inner_;
        inner.Update(data, size);
        const auto digest = inner.Final();
        Sha256 outer = outer_;
        outer.Update(digest.data(), digest.size());
        return outer.Final();
    }

private:
    Sha256 inner_, outer_;
};

// The first 32 bytes of PBKDF2-HMAC-SHA256 (one block).
KIOSK_REFERENCE_HOT inline PinKey Pbkdf2Sha256(std::string_view password, const std::uint8_t* salt, std::size_t saltSize,
                           std::uint32_t iterations) {
    const HmacSha256 mac(password);
    std::vector<std::uint8_t> first(salt, salt + saltSize);
    for (std::uint8_t b : {0, 0, 0, 1}) first.push_back(b);
    auto u = mac.Mac(first.data(), first.size());
    PinKey out = u;
    for (std::uint32_t i = 1; i < iterations; ++i) {
        u = mac.Mac(u.data(), u.size());
        for (std::size_t j = 0; j < out.size(); ++j) out[j] ^= u[j];
    }
    return out;
}

#undef KIOSK_REFERENCE_HOT
#pragma GCC pop_options

// IPinCrypto over the reference derivation, with salts given by the test. `rounds`, when set,
// replaces every count: for tests of what happens around a check, where a hash made and checked
// with the same stand-in is all that matters.
struct ReferencePinCrypto : IPinCrypto {
    PinSalt nextSalt{};
    int derivations = 0;
    std::uint32_t rounds = 0;
    PinKey DerivePbkdf2Sha256(std::string_view password, const PinSalt& salt, std::uint32_t iterations) override {
        ++derivations;
        return Pbkdf2Sha256(password, salt.data(), salt.size(), rounds ? rounds : iterations);
    }
    PinSalt RandomSalt() override { return nextSalt; }
};

} // namespace kiosk::test
