// The settings load from raw registry values: any of the 23 names (and the device values) with
// any type and any data, through both the reporting and the throwing load.
#include "fuzz_input.h"
#include "base/kiosk_error.h"
#include "settings/settings.h"

#include <map>

namespace {

const wchar_t* const kNames[] = {
    L"Show content", L"Logo image", L"Call image", L"Calling image", L"Reject image", L"Connecting image",
    L"Promo video", L"Server", L"User", L"Password", L"Call to type", L"Call to", L"Forced Portrait",
    L"Notify manager", L"Manager", L"Show chat message", L"Chat message duration", L"Background image",
    L"Write log", L"Continue Calling", L"Invite Duration", L"Attempts count", L"Layout", L"Camera"};

struct Key : kiosk::IRegistryKey {
    std::map<std::wstring, kiosk::RegValue>& values;
    explicit Key(std::map<std::wstring, kiosk::RegValue>& v) : values(v) {}
    std::optional<kiosk::RegValue> Query(const std::wstring& name) override {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    bool Set(const std::wstring& name, const kiosk::RegValue& value) override {
        values[name] = value;
        return true;
    }
};

struct Registry : kiosk::IRegistry {
    std::map<std::wstring, kiosk::RegValue> values;
    std::unique_ptr<kiosk::IRegistryKey> Open(const std::wstring&) override { return std::make_unique<Key>(values); }
    std::unique_ptr<kiosk::IRegistryKey> Create(const std::wstring&) override { return std::make_unique<Key>(values); }
};

// Unprotects only what it protected: a marker byte, then the text's units.
struct Protector : kiosk::ISecretProtector {
    std::vector<std::uint8_t> Protect(const std::wstring& secret) override {
        std::vector<std::uint8_t> out{0xA5};
        for (wchar_t c : secret) {
            out.push_back(static_cast<std::uint8_t>(c & 0xFF));
            out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        return out;
    }
    std::optional<std::wstring> Unprotect(const std::vector<std::uint8_t>& data) override {
        if (data.empty() || data[0] != 0xA5 || data.size() % 2 == 0) return std::nullopt;
        std::wstring out;
        for (size_t i = 1; i + 1 < data.size(); i += 2) out += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Registry registry;
    while (in.remaining_bytes() > 0) {
        const wchar_t* name = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
        kiosk::RegValue value;
        value.type = in.ConsumeIntegralInRange<std::uint32_t>(0, 12);
        value.data = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
        registry.values[name] = value;
    }
    Protector protector;
    kiosk::TMarkupConfig reported;
    const kiosk::SettingsLoadReport report = kiosk::LoadSettingsReporting(registry, protector, reported);
    kiosk::TMarkupConfig strict;
    bool threw = false;
    try {
        kiosk::LoadSettings(registry, protector, strict);
    } catch (const kiosk::KioskError&) {
        threw = true;
    }
    // The throwing load fails exactly when the reporting one found an error, and agrees with it
    // when it does not.
    if (threw != !report.errors.empty()) __builtin_trap();
    if (!threw && !(strict == reported)) __builtin_trap();
    // What was loaded saves and loads back unchanged.
    if (!threw) {
        Registry again;
        kiosk::SaveSettings(again, protector, reported);
        kiosk::TMarkupConfig reloaded;
        if (!kiosk::LoadSettingsReporting(again, protector, reloaded).errors.empty()) __builtin_trap();
        if (!(reloaded == reported)) __builtin_trap();
    }
    return 0;
}
