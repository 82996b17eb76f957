#include "system/data_protection.h"

#include <wincrypt.h>

#include "base/kiosk_error.h"
#include "base/system_library.h"

#include <cstring>

namespace kiosk::win {
namespace {

// Output of CryptProtectData/CryptUnprotectData, wiped and freed on every path.
class LocalBlob {
public:
    LocalBlob() = default;
    ~LocalBlob() {
        if (blob.pbData) {
            ::SecureZeroMemory(blob.pbData, blob.cbData);
            ::LocalFree(blob.pbData);
        }
    }
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    DATA_BLOB blob{0, nullptr};
};

constexpr wchar_t kDescription[] = L"Veltrane Kiosk";

// The kiosk protects or reads its password a few times in its life (at start, when settings are
// stored), so the cryptographic libraries are loaded for each of those and let go after: a
// kiosk does not keep them, and what they bring along, in memory for months.
using ProtectFn = BOOL(WINAPI*)(DATA_BLOB*, LPCWSTR, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
using UnprotectFn = BOOL(WINAPI*)(DATA_BLOB*, LPWSTR*, DATA_BLOB*, PVOID, CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB*);
constexpr wchar_t kCryptLibrary[] = L"crypt32.dll";

} // namespace

std::vector<std::uint8_t> DataProtection::Protect(const std::wstring& secret) {
    // An empty text still needs a valid pointer for the input blob.
    wchar_t none = L'\0';
    DATA_BLOB in{static_cast<DWORD>(secret.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(secret.empty() ? &none : const_cast<wchar_t*>(secret.data()))};
    const ScopedSystemLibrary crypt(kCryptLibrary);
    const auto protect = crypt.Function<ProtectFn>("CryptProtectData");
    LocalBlob out; // freed before the library is let go
    if (!protect || !protect(&in, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        throw KioskError(L"Failed to protect the password");
    }
    return std::vector<std::uint8_t>(out.blob.pbData, out.blob.pbData + out.blob.cbData);
}

std::optional<std::wstring> DataProtection::Unprotect(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
    const ScopedSystemLibrary crypt(kCryptLibrary);
    const auto unprotect = crypt.Function<UnprotectFn>("CryptUnprotectData");
    LocalBlob out; // freed before the library is let go
    if (!unprotect || !unprotect(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return std::nullopt;
    }
    if (out.blob.cbData % sizeof(wchar_t) != 0) return std::nullopt;
    std::wstring text(out.blob.cbData / sizeof(wchar_t), L'\0');
    if (!text.empty()) std::memcpy(text.data(), out.blob.pbData, out.blob.cbData);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

} // namespace kiosk::win
