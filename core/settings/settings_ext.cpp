/*
 * Fills a TExtendedConfig from one registry key, value by value, with each read guarded on its own
 * so that a bad value costs only its own field. Nothing here sets a default: they are the member
 * initialisers of the record passed in, so a record used before keeps its old contents wherever
 * the registry gives no usable value.
 */
#include "settings/settings_ext.h"

#include "base/kiosk_error.h"

namespace kiosk {

namespace {

void ReadDword(IRegistryKey& key, const wchar_t* name, std::uint32_t& field) {
    try {
        auto value = key.Query(name);
        if (!value || value->type != static_cast<std::uint32_t>(RegType::Dword) || value->data.size() != 4) return;
        std::uint32_t n = 0;
        // The lowest byte comes first, so byte i moves up by 8 * i bits: 0A 01 00 00 gives 10 +
        // 256 = 266.
        for (size_t i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(value->data[i]) << (8 * i);
        field = n;
    } catch (const std::exception&) {
        // An unreadable value keeps its default.
    }
}

void ReadText(IRegistryKey& key, const wchar_t* name, std::wstring& field) {
    try {
        if (auto text = ReadTextValue(key, name)) field = std::move(*text);
    } catch (const std::exception&) {
        // An unreadable value (another type) keeps its default.
    }
}

} // namespace

void LoadExtendedSettings(IRegistry& registry, TExtendedConfig& c) noexcept {
    try {
        auto key = registry.Open(kSettingsKey);
        if (!key) return;
        ReadDword(*key, kLogSizeLimitValue, c.iLogSizeLimitMB);
        ReadDword(*key, kReconnectAfterValue, c.iReconnectAfter);
        ReadDword(*key, kGuardHangTimeoutValue, c.iGuardHangTimeout);
        ReadDword(*key, kNoOperatorSecondsValue, c.iNoOperatorSeconds);
        ReadText(*key, kOpeningHoursValue, c.sOpeningHours);
        ReadText(*key, kLanguageValue, c.sLanguage);
        ReadText(*key, kNoOperatorImageValue, c.sImageNoOperator);
        ReadText(*key, kClosedImageValue, c.sImageClosed);
        ReadDword(*key, kEventLogValue, c.iEventLog);
        ReadDword(*key, kChatFromAnyoneValue, c.iChatFromAnyone);
        ReadDword(*key, kKeepDisplayOnValue, c.iKeepDisplayOn);
        ReadDword(*key, kConfiguratorShortcutValue, c.iConfiguratorShortcut);
    } catch (const std::exception&) {
    }
}

std::uint64_t LogSizeLimitBytes(const TExtendedConfig& c) {
    // Widened before multiplying: 4096 MB is 2^32 bytes, which in 32 bits would wrap to 0, the
    // value that means no limit.
    return static_cast<std::uint64_t>(c.iLogSizeLimitMB) * 1024u * 1024u;
}

} // namespace kiosk
