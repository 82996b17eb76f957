/*
 * Reads the settings key into a TMarkupConfig and writes it back, turning failures on single
 * values into KioskError messages that name the value. Both public loads go through Load, which
 * runs one row per value and either stops at the first bad one or collects its message and goes
 * on. The small readers leave a field alone when its value is absent, so defaults have to be in
 * place before they run. SaveSettings writes the same names with DwordValue and TextValue, whose
 * byte layout matches what the readers expect, and passes the password through the protector.
 */
#include "settings/settings.h"

#include <cstring>

#include "base/kiosk_error.h"

namespace kiosk {

namespace {

// The format must contain "%s": without it find gives npos and replace throws std::out_of_range.
// The name is inserted as plain text, so a percent sign in it does no harm.
std::wstring Quoted(const wchar_t* format, const std::wstring& name) {
    std::wstring text(format);
    return text.replace(text.find(L"%s"), 2, name);
}

[[noreturn]] void InvalidType(const std::wstring& name) { throw KioskError(Quoted(L"Invalid data type for '%s'", name)); }
[[noreturn]] void GetFailed(const std::wstring& name) { throw KioskError(Quoted(L"Failed to get data for '%s'", name)); }

// An absent value passes through as nothing; only an exception from the key becomes the "Failed to
// get data" error.
std::optional<RegValue> Query(IRegistryKey& key, const std::wstring& name) {
    try {
        return key.Query(name);
    } catch (const std::exception&) {
        GetFailed(name);
    }
}

// Joins byte pairs, low byte first, and cuts at the first NUL: 41 00 42 00 00 00 gives "AB". An
// odd last byte is dropped.
std::wstring TextOfData(const std::vector<std::uint8_t>& data) {
    std::wstring text(data.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

bool IsText(std::uint32_t type) {
    return type == static_cast<std::uint32_t>(RegType::Sz) || type == static_cast<std::uint32_t>(RegType::ExpandSz);
}

// Absent is not an error and gives nothing. A wrong type and data longer than four bytes both
// throw, with different messages; shorter data is read with its high bytes as zero.
std::optional<std::uint32_t> ReadNumber(IRegistryKey& key, const std::wstring& name) {
    auto value = Query(key, name);
    if (!value) return std::nullopt;
    if (value->type != static_cast<std::uint32_t>(RegType::Dword)) InvalidType(name);
    if (value->data.size() > 4) GetFailed(name);
    std::uint32_t number = 0;
    for (size_t i = 0; i < value->data.size(); ++i) number |= static_cast<std::uint32_t>(value->data[i]) << (8 * i);
    return number;
}

// An absent value leaves `field` untouched, so whatever the caller put there serves as the
// default. ReadInt and ReadText work the same way.
void ReadBool(IRegistryKey& key, const std::wstring& name, bool& field) {
    if (auto n = ReadNumber(key, name)) field = *n != 0;
}

// The cast keeps the bits, so a stored 0xFFFFFFFF comes back as -1, the reverse of what
// SaveSettings does.
void ReadInt(IRegistryKey& key, const std::wstring& name, std::int32_t& field) {
    if (auto n = ReadNumber(key, name)) field = static_cast<std::int32_t>(*n);
}

void ReadText(IRegistryKey& key, const std::wstring& name, std::wstring& field) {
    if (auto text = ReadTextValue(key, name)) field = std::move(*text);
}

// The stored type decides the path: text is taken as it stands and flagged in the report, binary
// data goes through the protector, and other types throw. `report` may be null, and an absent
// value changes neither the field nor the report.
void ReadPassword(IRegistryKey& key, ISecretProtector& protector, const std::wstring& name, std::wstring& field,
                  SettingsLoadReport* report) {
    auto value = Query(key, name);
    if (!value) return;
    if (IsText(value->type)) {
        field = TextOfData(value->data);
        if (report) report->plainTextPassword = true;
    } else if (value->type == static_cast<std::uint32_t>(RegType::Binary)) {
        // Protected data that this user cannot unprotect (another user's, or damaged) counts as no
        // password: the kiosk then does not log in and the configurator can store a new one. The
        // bytes are never shown or logged.
        auto text = protector.Unprotect(value->data);
        if (!text && report) report->notes.push_back(kPasswordNotDecrypted);
        field = text.value_or(std::wstring());
    } else {
        InvalidType(name);
    }
}

// Turns a false result into an exception, so a caller writing several values stops at the first
// one that fails.
void Write(IRegistryKey& key, const std::wstring& name, const RegValue& value) {
    if (!key.Set(name, value)) ThrowSetFailed(name);
}

// A null `unreadable` makes the first problem throw; otherwise messages are added to it. A null
// `report` only drops the findings about the password.
void Load(IRegistry& registry, ISecretProtector& protector, TMarkupConfig& c, std::vector<std::wstring>* unreadable,
          SettingsLoadReport* report) {
    // Set before the key is opened, so a first start, which returns early, also has chat messages
    // switched on.
    c.bFirstStart = false;
    c.bShowChat = true;
    KeyForReading opened = registry.OpenForReading(kSettingsKey);
    if (!opened.key) {
        // On a first start the other fields keep what the caller passed in, because the defaults
        // inside the rows below are not reached.
        if (opened.missing) {
            c.bFirstStart = true;
            return;
        }
        // The key exists (an administrator may have locked it): no first start, so no configurator
        // over a kiosk that is set up, and the reason is reported.
        std::wstring message = L"Cannot read the settings key HKEY_CURRENT_USER\\" + std::wstring(kSettingsKey);
        if (!opened.error.empty()) message += L": " + opened.error;
        if (!unreadable) throw KioskError(message);
        unreadable->push_back(message);
        return;
    }
    IRegistryKey& k = *opened.key; // closed when `opened` goes, also on an error
    // One row of the load list; a row that fails either stops the load or, when the caller
    // collects what could not be read, is skipped.
    auto row = [&](auto&& read) {
        // Without a list the exception leaves Load at once and the later rows do not run; the
        // fields read before it keep their new values.
        if (!unreadable) return read();
        try {
            read();
        } catch (const std::exception& e) {
            unreadable->push_back(ErrorText(e));
        }
    };
    row([&] { ReadBool(k, L"Show content", c.bShowContent); });
    row([&] { ReadText(k, L"Logo image", c.sImageLogo); });
    row([&] { ReadText(k, L"Call image", c.sImageCall); });
    row([&] { ReadText(k, L"Calling image", c.sImageCalling); });
    row([&] { ReadText(k, L"Reject image", c.sImageReject); });
    row([&] { ReadText(k, L"Connecting image", c.sImageConnecting); });
    row([&] { ReadText(k, L"Promo video", c.sVideo); });
    row([&] { ReadText(k, L"Server", c.sServer); });
    row([&] { ReadText(k, L"User", c.sUser); });
    row([&] { ReadPassword(k, protector, L"Password", c.sPassword, report); });
    row([&] {
        // The default is set inside the row, before the read, so it holds for an absent value and
        // also for one that is skipped as unreadable. The mask keeps the low byte: 0x101 is taken
        // as 1.
        c.iCallToType = ctUser;
        if (auto n = ReadNumber(k, L"Call to type")) c.iCallToType = static_cast<TCallToType>(*n & 0xFF);
    });
    row([&] { ReadText(k, L"Call to", c.sCallTo); });
    row([&] { ReadBool(k, L"Forced Portrait", c.bForcedPortrait); });
    row([&] { ReadBool(k, L"Notify manager", c.bNotifyManager); });
    row([&] { ReadText(k, L"Manager", c.sManager); });
    row([&] { ReadBool(k, L"Show chat message", c.bShowChat); });
    row([&] {
        // Overwrites any earlier value in the record: when nothing usable is stored the duration
        // is 5, not what the caller had. Invite Duration (30) and Layout (1) follow the same
        // pattern.
        c.iChatDuration = 5;
        ReadInt(k, L"Chat message duration", c.iChatDuration);
    });
    row([&] { ReadText(k, L"Background image", c.sImageBackgound); });
    row([&] { ReadBool(k, L"Write log", c.bWriteLog); });
    row([&] { ReadBool(k, L"Continue Calling", c.bContinueCalling); });
    row([&] {
        c.iInviteDuration = 30;
        ReadInt(k, L"Invite Duration", c.iInviteDuration);
    });
    // Has no default of its own, so an absent value leaves the number already in the record.
    row([&] { ReadInt(k, L"Attempts count", c.iAttemptsCnt); });
    row([&] {
        c.iLayout = 1;
        ReadInt(k, L"Layout", c.iLayout);
    });
}


} // namespace

void ThrowSetFailed(const std::wstring& name) { throw KioskError(Quoted(L"Failed to set data for '%s'", name)); }

// Type and read errors throw, so an empty result means only that the value is absent; a stored
// empty text comes back as an empty string.
std::optional<std::wstring> ReadTextValue(IRegistryKey& key, const std::wstring& name) {
    auto value = Query(key, name);
    if (!value) return std::nullopt;
    if (!IsText(value->type)) InvalidType(name);
    return TextOfData(value->data);
}

// Always four bytes, lowest first: 300 becomes 2C 01 00 00, which ReadNumber puts back together as
// 300.
RegValue DwordValue(std::uint32_t value) {
    RegValue v{static_cast<std::uint32_t>(RegType::Dword), {}};
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return v;
}

// Writes two bytes per character, low byte first, plus a closing NUL pair, so "AB" takes 6 bytes
// and an empty text 2. A NUL inside the text is written too, but reading stops there.
RegValue TextValue(const std::wstring& text) {
    RegValue v{static_cast<std::uint32_t>(RegType::Sz), {}};
    v.data.reserve((text.size() + 1) * 2);
    for (wchar_t c : text) {
        auto u = static_cast<std::uint16_t>(c);
        v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        v.data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
}

void LoadSettings(IRegistry& registry, ISecretProtector& protector, TMarkupConfig& c,
                  std::vector<std::wstring>* unreadable) {
    Load(registry, protector, c, unreadable, nullptr);
}

// Hands the report's own error list to Load, so unreadable values and a key that cannot be opened
// end up in the report instead of being thrown.
SettingsLoadReport LoadSettingsReporting(IRegistry& registry, ISecretProtector& protector, TMarkupConfig& c) {
    SettingsLoadReport report;
    Load(registry, protector, c, &report.errors, &report);
    return report;
}

void StoreProtectedPassword(IRegistry& registry, ISecretProtector& protector, const std::wstring& password) {
    // Protection runs before the key is opened, so a failure there leaves the registry untouched.
    const RegValue value{static_cast<std::uint32_t>(RegType::Binary), protector.Protect(password)};
    auto key = registry.Create(kSettingsKey);
    if (!key)
        throw KioskError(L"Cannot open the settings key HKEY_CURRENT_USER\\" + std::wstring(kSettingsKey) +
                         L" for writing");
    Write(*key, L"Password", value);
}

// Values go out one by one, so when a write throws, those before it are already stored.
// bFirstStart is not written; the key's existence is what tells a later load that this is no first
// start.
bool SaveSettings(IRegistry& registry, ISecretProtector& protector, TMarkupConfig c) {
    auto key = registry.Create(kSettingsKey);
    if (!key) return false;
    IRegistryKey& k = *key;
    auto flag = [](bool b) { return DwordValue(b ? 1u : 0u); };
    // Keeps the bits of a negative number: -1 is stored as 0xFFFFFFFF and ReadInt turns it back
    // into -1.
    auto number = [](std::int32_t n) { return DwordValue(static_cast<std::uint32_t>(n)); };
    Write(k, L"Show content", flag(c.bShowContent));
    Write(k, L"Logo image", TextValue(c.sImageLogo));
    Write(k, L"Call image", TextValue(c.sImageCall));
    Write(k, L"Calling image", TextValue(c.sImageCalling));
    Write(k, L"Reject image", TextValue(c.sImageReject));
    Write(k, L"Connecting image", TextValue(c.sImageConnecting));
    Write(k, L"Promo video", TextValue(c.sVideo));
    Write(k, L"Server", TextValue(c.sServer));
    Write(k, L"User", TextValue(c.sUser));
    // Binary is the type that sends ReadPassword to the protector on the next load; a text type
    // would make it take the bytes as clear text.
    RegValue password{static_cast<std::uint32_t>(RegType::Binary), {}};
    try {
        password.data = protector.Protect(c.sPassword);
    } catch (const std::exception&) {
        ThrowSetFailed(L"Password"); // never fall back to storing it in the clear
    }
    Write(k, L"Password", password);
    // One byte in the record is widened to a full four-byte number, so a value outside the named
    // ones survives a save and a load.
    Write(k, L"Call to type", DwordValue(static_cast<std::uint8_t>(c.iCallToType)));
    Write(k, L"Call to", TextValue(c.sCallTo));
    Write(k, L"Forced Portrait", flag(c.bForcedPortrait));
    Write(k, L"Notify manager", flag(c.bNotifyManager));
    Write(k, L"Manager", TextValue(c.sManager));
    Write(k, L"Show chat message", flag(c.bShowChat));
    Write(k, L"Chat message duration", number(c.iChatDuration));
    Write(k, L"Background image", TextValue(c.sImageBackgound));
    Write(k, L"Write log", flag(c.bWriteLog));
    Write(k, L"Continue Calling", flag(c.bContinueCalling));
    Write(k, L"Invite Duration", number(c.iInviteDuration));
    Write(k, L"Attempts count", number(c.iAttemptsCnt));
    Write(k, L"Layout", number(c.iLayout));
    return true;
}

} // namespace kiosk
