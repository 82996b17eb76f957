/*
 * Reads and writes values in registry keys below one root, turning Win32 result codes into the
 * answers of the settings interfaces. Registry opens or creates a key and hands the handle to a
 * RegistryKey, which owns it and serves Query and Set. Open and Create ask for full access, so a
 * key that may only be read gives null there, while OpenForReading tells a missing key from a
 * refused one.
 */
#include "system/registry.h"

#include "base/kiosk_error.h"
#include "system/log_file.h"

#include <algorithm>

namespace kiosk::win {

std::optional<kiosk::RegValue> RegistryKey::Query(const std::wstring& name) {
    // The first round only asks for the size; the value may grow between rounds.
    std::vector<std::uint8_t> data;
    for (;;) {
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        const LONG rc = ::RegQueryValueExW(key_.get(), name.c_str(), nullptr, &type,
                                           data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
        // Without a buffer the call succeeds and gives only the size, so that success is not yet
        // the answer. A 10-byte value takes a second round with 10 bytes; if it has grown to 12 by
        // then, the buffer becomes max(12, 20) = 20 and the resize below cuts it to 12. An empty
        // value returns in the first round.
        if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && data.empty() && size > 0)) {
            data.resize(std::max<std::size_t>(size, data.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS) {
            throw KioskError(L"Cannot read the registry value '" + name + L"': " +
                             SystemErrorText(static_cast<DWORD>(rc)));
        }
        data.resize(size);
        return kiosk::RegValue{type, std::move(data)};
    }
}

bool RegistryKey::Set(const std::wstring& name, const kiosk::RegValue& value) {
    return ::RegSetValueExW(key_.get(), name.c_str(), 0, value.type,
                            value.data.empty() ? nullptr : value.data.data(),
                            static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

std::unique_ptr<kiosk::IRegistryKey> Registry::Open(const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root_, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<RegistryKey>(UniqueRegKey(key));
}

kiosk::KeyForReading Registry::OpenForReading(const std::wstring& path) {
    kiosk::KeyForReading result;
    HKEY key = nullptr;
    const LONG rc = ::RegOpenKeyExW(root_, path.c_str(), 0, KEY_READ, &key);
    if (rc == ERROR_SUCCESS) {
        result.key = std::make_unique<RegistryKey>(UniqueRegKey(key));
    } else if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) {
        result.missing = true;
    } else {
        result.error = SystemErrorText(static_cast<DWORD>(rc));
    }
    return result;
}

std::unique_ptr<kiosk::IRegistryKey> Registry::Create(const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<RegistryKey>(UniqueRegKey(key));
}

} // namespace kiosk::win
