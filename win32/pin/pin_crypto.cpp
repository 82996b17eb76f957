#include "pin/pin_crypto.h"

#include <bcrypt.h>

#include <cwchar>

#include "base/kiosk_error.h"
#include "base/system_library.h"

namespace kiosk::win {

namespace {

constexpr wchar_t kBcryptLibrary[] = L"bcrypt.dll";

using OpenProviderFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using CloseProviderFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using DerivePbkdf2Fn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, PUCHAR, ULONG, ULONGLONG, PUCHAR, ULONG, ULONG);
using GenRandomFn = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);

[[noreturn]] void Fail(const std::wstring& what, NTSTATUS status) {
    wchar_t code[16];
    ::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(status));
    throw KioskError(what + L" failed (status " + code + L")");
}

} // namespace

kiosk::PinKey BcryptPinCrypto::DerivePbkdf2Sha256(std::string_view password, const kiosk::PinSalt& salt,
                                                  std::uint32_t iterations) {
    const ScopedSystemLibrary bcrypt(kBcryptLibrary);
    const auto open = bcrypt.Function<OpenProviderFn>("BCryptOpenAlgorithmProvider");
    const auto close = bcrypt.Function<CloseProviderFn>("BCryptCloseAlgorithmProvider");
    const auto derive = bcrypt.Function<DerivePbkdf2Fn>("BCryptDeriveKeyPBKDF2");
    if (!open || !close || !derive) throw KioskError(L"The system's bcrypt.dll has no PBKDF2");
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // PBKDF2 takes the hash as an HMAC provider.
    if (const NTSTATUS status = open(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG); status < 0)
        Fail(L"BCryptOpenAlgorithmProvider(SHA256, HMAC)", status);
    kiosk::PinKey key{};
    kiosk::PinSalt saltCopy = salt; // the API takes it as non-const
    const NTSTATUS status =
        derive(algorithm, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())), static_cast<ULONG>(password.size()),
               saltCopy.data(), static_cast<ULONG>(saltCopy.size()), iterations, key.data(), static_cast<ULONG>(key.size()), 0);
    close(algorithm, 0);
    if (status < 0) Fail(L"BCryptDeriveKeyPBKDF2", status);
    return key;
}

kiosk::PinSalt BcryptPinCrypto::RandomSalt() {
    const ScopedSystemLibrary bcrypt(kBcryptLibrary);
    const auto random = bcrypt.Function<GenRandomFn>("BCryptGenRandom");
    if (!random) throw KioskError(L"The system's bcrypt.dll has no random source");
    kiosk::PinSalt salt{};
    if (const NTSTATUS status = random(nullptr, salt.data(), static_cast<ULONG>(salt.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        status < 0)
        Fail(L"BCryptGenRandom", status);
    return salt;
}

} // namespace kiosk::win
