#pragma once
// The settings record and its registry store, over an abstract registry key.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiosk {

// One byte wide; a stored value outside the three names is kept as it is.
enum TCallToType : std::uint8_t { ctUser = 0, ctUsersList = 1, ctAB = 2 };

struct TMarkupConfig {
    bool bFirstStart = false;
    bool bShowContent = false;
    std::wstring sImageLogo;
    std::wstring sImageBackgound;
    std::wstring sImageCall;
    std::wstring sImageCalling;
    std::wstring sImageReject;
    std::wstring sImageConnecting;
    std::wstring sVideo;
    std::wstring sServer;
    std::wstring sUser;
    std::wstring sPassword;
    TCallToType iCallToType = ctUser;
    std::wstring sCallTo;
    bool bForcedPortrait = false;
    bool bNotifyManager = false;
    std::wstring sManager;
    bool bShowChat = false;
    std::int32_t iChatDuration = 0;
    bool bWriteLog = false;
    bool bContinueCalling = false;
    std::int32_t iInviteDuration = 0;
    std::int32_t iAttemptsCnt = 0;
    std::int32_t iLayout = 0;

    bool operator==(const TMarkupConfig&) const = default;
};

// Registry value types, numbered as Windows numbers them.
enum class RegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7, Qword = 11 };

struct RegValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// One open registry key; closed when destroyed.
class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;
    // The value's type and data, or nothing when the value does not exist.
    virtual std::optional<RegValue> Query(const std::wstring& name) = 0;
    // Writes (replaces) one value; false when the write fails.
    virtual bool Set(const std::wstring& name, const RegValue& value) = 0;
};

// How opening an existing key for reading went.
struct KeyForReading {
    std::unique_ptr<IRegistryKey> key; // null when the key was not opened
    bool missing = false;              // the key does not exist
    std::wstring error;                // why a key that exists could not be opened
};

class IRegistry {
public:
    virtual ~IRegistry() = default;
    // Opens an existing key of the current user for full access; null when that fails.
    virtual std::unique_ptr<IRegistryKey> Open(const std::wstring& path) = 0;
    // Opens an existing key for reading only, telling a missing key from one that cannot be
    // opened. This default cannot tell them apart and counts every failure of Open as missing.
    virtual KeyForReading OpenForReading(const std::wstring& path) {
        KeyForReading result;
        result.key = Open(path);
        result.missing = !result.key;
        return result;
    }
    // Opens the key, creating it and missing parents; null when that fails.
    virtual std::unique_ptr<IRegistryKey> Create(const std::wstring& path) = 0;
};

// Data protection for the current user.
class ISecretProtector {
public:
    virtual ~ISecretProtector() = default;
    // Protected form of the UTF-16 text; throws KioskError when protection fails.
    virtual std::vector<std::uint8_t> Protect(const std::wstring& secret) = 0;
    // The text, or nothing when the data cannot be unprotected by this user.
    virtual std::optional<std::wstring> Unprotect(const std::vector<std::uint8_t>& data) = 0;
};

inline constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Veltrane\\Kiosk";

// The loads open the key for reading only (OpenForReading); only a missing key is a first start.
// A key that exists but cannot be opened is reported like an unreadable value.

// Fills the record from the registry. Without `unreadable` the first value of the wrong type stops
// the load with a KioskError. With it, such a value is skipped (its field keeps its default or
// earlier value), its message is added to the list, and the load goes on with the next value.
void LoadSettings(IRegistry& registry, ISecretProtector& protector, TMarkupConfig& config,
                  std::vector<std::wstring>* unreadable = nullptr);

// What a start-up load found beside the record.
struct SettingsLoadReport {
    // One message per value that could not be read, and for a key that cannot be opened.
    std::vector<std::wstring> errors;
    // Worth a log line, not an error: a stored password that this user cannot decrypt.
    std::vector<std::wstring> notes;
    // "Password" was stored as clear text (REG_SZ or REG_EXPAND_SZ).
    bool plainTextPassword = false;
};
// LoadSettings with `unreadable`, also reporting the password's state.
SettingsLoadReport LoadSettingsReporting(IRegistry& registry, ISecretProtector& protector, TMarkupConfig& config);

// Replaces the stored "Password" by its protected form. Throws KioskError when the key cannot be
// written or protection fails; the stored value is then unchanged.
void StoreProtectedPassword(IRegistry& registry, ISecretProtector& protector, const std::wstring& password);

inline constexpr wchar_t kPasswordNotDecrypted[] =
    L"The stored password could not be decrypted for this user; it is taken as empty";
// Writes the 23 stored values. Throws KioskError when a write fails. Returns false, having written
// nothing, when the key can be neither opened nor created.
bool SaveSettings(IRegistry& registry, ISecretProtector& protector, TMarkupConfig config);

// A text value read as the settings read texts (REG_SZ or REG_EXPAND_SZ, taken literally, up to the
// first NUL): nothing when absent; KioskError "Invalid data type for '%s'" for any other type.
std::optional<std::wstring> ReadTextValue(IRegistryKey& key, const std::wstring& name);
// The KioskError of a failing write of one value: "Failed to set data for '%s'".
[[noreturn]] void ThrowSetFailed(const std::wstring& name);

// Helpers for registry data, shared with the device values.
RegValue DwordValue(std::uint32_t value);
RegValue TextValue(const std::wstring& text);

} // namespace kiosk
