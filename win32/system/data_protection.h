#pragma once
// The stored password, protected for the current user with Windows data protection.
#include <windows.h>

#include "settings/settings.h"

namespace kiosk::win {

class DataProtection : public kiosk::ISecretProtector {
public:
    // Protects the UTF-16 bytes of the text, without a terminating NUL.
    std::vector<std::uint8_t> Protect(const std::wstring& secret) override;
    // Trailing NULs are dropped, so data protected with a terminator reads the same.
    std::optional<std::wstring> Unprotect(const std::vector<std::uint8_t>& data) override;
};

} // namespace kiosk::win
