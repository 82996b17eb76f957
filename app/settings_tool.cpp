// KioskSettingsTool: reads and writes the kiosk's settings through the same registry and
// data-protection code as the kiosk, for set-up scripts and tests.
//   KioskSettingsTool set "Name=value" ...   (values by registry value name)
//   KioskSettingsTool get                    (one "Name=value" line each; the password as <set>/<empty>)
//   KioskSettingsTool set-pin                (asks for the configurator PIN twice; stores its hash)
//   KioskSettingsTool clear-pin              (removes it: the configurator opens without a PIN)
//   KioskSettingsTool hash-pin               (asks twice; prints the hash's hex digits for a policy)
// The PIN is read from the console without echo (or a line of standard input when that is no
// console); it is never an argument, so that it cannot end up in a process list or a log.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "pin/pin_crypto.h"
#include "pin/pin_hash.h"
#include "system/data_protection.h"
#include "base/kiosk_error.h"
#include "system/registry.h"
#include "settings/setting_fields.h"
#include "settings/settings.h"
#include "base/system_library.h"
#include "base/text.h"

namespace {

using kiosk::KioskError;
using kiosk::TMarkupConfig;

using Field = kiosk::SettingField;
using Password = kiosk::PasswordMember;

// Writes UTF-8 whatever the console's code page or the C locale, and adds the line end itself, so
// callers pass text without one. Results go to stdout, prompts and messages to stderr: redirected
// output holds only the settings or the hash.
void Print(FILE* out, const std::wstring& line) {
    const std::string bytes = kiosk::ToUtf8(line + L"\n");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
}

// Accepts a decimal number that fills the whole text and lies within low to high, both included;
// everything else ends in the same KioskError, which names the setting.
long long ParseNumber(const std::wstring& name, const std::wstring& text, long long low, long long high) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12x" fails because stoll consumed 2 of 3 characters. A text without a number, or one too
    // big for long long, throws above and fails with used at 0. Empty text needs its own test,
    // since there used and the size are both 0.
    if (text.empty() || used != text.size() || value < low || value > high)
        throw KioskError(L"'" + name + L"' needs a number from " + kiosk::Dec(low) + L" to " + kiosk::Dec(high) +
                         L", not '" + text + L"'");
    return value;
}

// Case does not matter ("TRUE" is 1), but other words such as "yes", and an empty value, are
// errors and not taken as false.
bool ParseBool(const std::wstring& name, const std::wstring& text) {
    const std::wstring lower = kiosk::AsciiLower(text);
    if (lower == L"1" || lower == L"true") return true;
    if (lower == L"0" || lower == L"false") return false;
    throw KioskError(L"'" + name + L"' needs 0/1 or false/true, not '" + text + L"'");
}

// Names are compared exactly, case included. The result refers into the table that SettingFields()
// hands out, so that table must outlive the call.
const Field& FindField(const std::wstring& name) {
    for (const Field& field : kiosk::SettingFields())
        if (name == field.name) return field;
    throw KioskError(L"Unknown setting '" + name + L"'");
}

// Changes only the config in memory; wmain saves after the last assignment. When a name is given
// twice, the later value wins.
void Apply(TMarkupConfig& config, const std::wstring& assignment) {
    // Split at the first '=', so that a value may contain more of them: "Name=a=b" sets Name to
    // "a=b". Nothing is trimmed. "Name=" gives an empty value, which clears a text or the password
    // but is an error for a number or a switch.
    const std::size_t eq = assignment.find(L'=');
    if (eq == std::wstring::npos) throw KioskError(L"Expected Name=value, got '" + assignment + L"'");
    const std::wstring name = assignment.substr(0, eq);
    const std::wstring value = assignment.substr(eq + 1);
    const Field& field = FindField(name);
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            // The type of the member pointer picks the parser at compile time. A new kind of field
            // needs a branch here and in Show, or it falls into the last one, which is written for
            // TCallToType.
            if constexpr (std::is_same_v<M, bool TMarkupConfig::*>) {
                config.*member = ParseBool(name, value);
            } else if constexpr (std::is_same_v<M, std::wstring TMarkupConfig::*>) {
                config.*member = value;
            } else if constexpr (std::is_same_v<M, std::int32_t TMarkupConfig::*>) {
                config.*member = static_cast<std::int32_t>(ParseNumber(name, value, INT32_MIN, INT32_MAX));
            } else if constexpr (std::is_same_v<M, Password>) {
                config.*(member.member) = value;
            } else {
                // The range is that of one byte; a number within it is stored without a check that
                // TCallToType has a name for it.
                config.*(member.member) = static_cast<kiosk::TCallToType>(ParseNumber(name, value, 0, 255));
            }
        },
        field.member);
}

// The counterpart of Apply: texts, numbers and switches come out in a form that Apply takes back.
std::wstring Show(const TMarkupConfig& config, const Field& field) {
    return std::visit(
        [&](auto member) -> std::wstring {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, bool TMarkupConfig::*>) {
                return config.*member ? L"1" : L"0";
            } else if constexpr (std::is_same_v<M, std::wstring TMarkupConfig::*>) {
                return config.*member;
            } else if constexpr (std::is_same_v<M, std::int32_t TMarkupConfig::*>) {
                return kiosk::Dec(config.*member);
            } else if constexpr (std::is_same_v<M, Password>) {
                // The password has a wrapper type of its own, which keeps it out of the plain text
                // branch above. The output is a marker, not a value: given back to "set", "<set>"
                // would be stored as the password itself.
                return (config.*(member.member)).empty() ? L"<empty>" : L"<set>";
            } else {
                return kiosk::Dec(static_cast<int>(config.*(member.member)));
            }
        },
        field.member);
}

int Usage() {
    Print(stderr, L"usage: KioskSettingsTool set \"Name=value\" ...\n       KioskSettingsTool get\n"
                  L"       KioskSettingsTool set-pin | clear-pin | hash-pin");
    // 2 means wrong usage; a command that was understood but failed ends with 1.
    return 2;
}

// One line from the console with echo off, or from standard input when that is a pipe or a file.
std::wstring ReadSecretLine(const std::wstring& promptText) {
    Print(stderr, promptText);
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    std::wstring line;
    // GetConsoleMode succeeds only for a console, so it also serves as the test for a pipe or
    // file. The old mode is kept to put echo back right after the read, whether or not the read
    // worked.
    if (::GetConsoleMode(input, &mode)) {
        ::SetConsoleMode(input, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
        wchar_t buffer[64];
        DWORD read = 0;
        const BOOL ok = ::ReadConsoleW(input, buffer, 64, &read, nullptr);
        ::SetConsoleMode(input, mode);
        // The Enter key was not echoed either; this moves the cursor to a new line.
        Print(stderr, L"");
        if (ok) line.assign(buffer, read);
        ::SecureZeroMemory(buffer, sizeof(buffer));
    } else {
        // Read byte by byte without buffering, so that nothing beyond the line end is taken: the
        // second PIN is still in the pipe for the next call. End of input also ends the line,
        // possibly an empty one.
        char c = 0;
        DWORD read = 0;
        std::string bytes;
        while (::ReadFile(input, &c, 1, &read, nullptr) && read == 1 && c != '\n') bytes += c;
        line = kiosk::FromUtf8(bytes);
        ::SecureZeroMemory(bytes.data(), bytes.size());
    }
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
    return line;
}

// Asks for a new PIN twice; its hash.
kiosk::PinHash AskNewPin() {
    std::wstring first = ReadSecretLine(L"New configurator PIN (4 to 12 digits): ");
    std::wstring second = ReadSecretLine(L"The same PIN again: ");
    // Both results are worked out before the second PIN is wiped.
    const bool same = first == second, valid = kiosk::IsValidPin(first);
    ::SecureZeroMemory(second.data(), second.size() * sizeof(wchar_t));
    // Validity is reported first: "12" typed twice matches but gets this message, while "1234" and
    // "1235" get the next one.
    if (!valid) throw KioskError(L"A PIN has 4 to 12 digits (0-9); nothing was stored");
    if (!same) throw KioskError(L"The two PINs differ; nothing was stored");
    kiosk::win::BcryptPinCrypto crypto;
    const kiosk::PinHash hash = kiosk::MakePinHash(crypto, first);
    ::SecureZeroMemory(first.data(), first.size() * sizeof(wchar_t));
    return hash;
}

// Expects one of the three PIN commands, as wmain has checked: whatever is not "hash-pin" or
// "set-pin" ends up removing the PIN.
int PinCommand(const std::wstring& command) {
    const std::wstring keyText = L"HKEY_CURRENT_USER\\" + std::wstring(kiosk::kSettingsKey);
    if (command == L"hash-pin") {
        Print(stdout, kiosk::PinHashHex(AskNewPin()));
        return 0;
    }
    if (command == L"set-pin") {
        // Asked for before the key is opened or created, so that a rejected PIN leaves the
        // registry untouched.
        const kiosk::PinHash hash = AskNewPin();
        kiosk::win::Registry registry;
        auto key = registry.Create(kiosk::kSettingsKey);
        if (!key || !key->Set(kiosk::kConfiguratorPinValue,
                              kiosk::RegValue{static_cast<std::uint32_t>(kiosk::RegType::Binary), kiosk::EncodePinHash(hash)}))
            throw KioskError(L"Cannot write '" + std::wstring(kiosk::kConfiguratorPinValue) + L"' in " + keyText);
        Print(stderr, L"The configurator PIN is set (" + kiosk::Dec(hash.iterations) + L" iterations)");
        return 0;
    }
    // clear-pin
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kiosk::kSettingsKey, kiosk::kConfiguratorPinValue);
    // A value or key that does not exist counts as cleared, so the command can be repeated without
    // an error.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        throw KioskError(L"Cannot remove '" + std::wstring(kiosk::kConfiguratorPinValue) + L"' from " + keyText +
                         L" (error " + kiosk::Dec(status) + L")");
    Print(stderr, L"The configurator PIN is cleared (a PIN set by policy still holds)");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    kiosk::win::TakeWorkingFolderOutOfLibrarySearch();
    if (argc < 2) return Usage();
    const std::wstring command = argv[1];
    try {
        // Handled before the settings are loaded: the PIN commands neither read nor save the other
        // settings.
        if ((command == L"set-pin" || command == L"clear-pin" || command == L"hash-pin") && argc == 2)
            return PinCommand(command);
        kiosk::win::Registry registry;
        kiosk::win::DataProtection protector;
        TMarkupConfig config;
        // "set" starts from the stored values, so that settings not named on the command line are
        // handed to SaveSettings as they were loaded.
        kiosk::LoadSettings(registry, protector, config);
        if (command == L"get" && argc == 2) {
            for (const Field& field : kiosk::SettingFields()) Print(stdout, std::wstring(field.name) + L"=" + Show(config, field));
            return 0;
        }
        if (command == L"set" && argc > 2) {
            // All assignments are applied before anything is saved: if the third of four is wrong,
            // its exception skips the save and the first two are not stored either.
            for (int i = 2; i < argc; ++i) Apply(config, argv[i]);
            // A key that can be neither opened nor created stores nothing: say so, never exit 0.
            if (!kiosk::SaveSettings(registry, protector, config))
                throw KioskError(L"Cannot open or create the registry key HKEY_CURRENT_USER\\" +
                                 std::wstring(kiosk::kSettingsKey) + L": the settings were not stored");
            return 0;
        }
        // Reached by an unknown command and by a known one with the wrong number of arguments,
        // such as "get" with a name.
        return Usage();
    } catch (const KioskError& e) {
        Print(stderr, L"error: " + e.message());
    } catch (const std::exception& e) {
        Print(stderr, L"error: " + kiosk::FromUtf8(e.what()));
    }
    return 1;
}
