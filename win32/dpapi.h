// The stored password, protected for the current user with Windows data protection.
//
// The SDK has a header of the same name, which <wincrypt.h> includes as <dpapi.h> at its end; with
// this folder on the include path that lands here. Such an inclusion is handed on to the SDK header,
// so every file of the program sees the real CryptProtectData declarations. No #pragma once: the
// second, nested pass through this file is the one that includes the SDK header.
#ifndef __DPAPI_H__
#include <windows.h>
#include <wincrypt.h>
#endif
#if defined(__WINCRYPT_H__) && !defined(__DPAPI_H__)
#include_next <dpapi.h>
#endif

#ifndef KIOSK_WIN32_DPAPI_H
#define KIOSK_WIN32_DPAPI_H

#include "settings.h"

namespace kiosk::win {

class DataProtection : public kiosk::ISecretProtector {
public:
    // Protects the UTF-16 bytes of the text, without a terminating NUL.
    std::vector<std::uint8_t> Protect(const std::wstring& secret) override;
    // Trailing NULs are dropped, so data protected with a terminator reads the same.
    std::optional<std::wstring> Unprotect(const std::vector<std::uint8_t>& data) override;
};

} // namespace kiosk::win

#endif // KIOSK_WIN32_DPAPI_H
