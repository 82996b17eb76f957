/*
 * Lays values from the two policy keys over a record that is already filled, and reports which
 * value names a policy holds. PolicyReader opens both keys once, looks each name up in the
 * machine's key and then in the user's, and collects a line for each value it passes over.
 * ApplyPolicies walks the SettingFields table and ApplyExtendedPolicies two tables of its own;
 * both write through member pointers and lock a name only when a value was taken. Those locks
 * later tell WithoutPolicyValues which fields to put back and JoinPolicyNames which names to list.
 */
#include "settings/policy.h"

#include <variant>

#include "settings/setting_fields.h"

namespace kiosk {

namespace {

// Fewer than four bytes also pass, because NumberOf takes the absent high bytes as zero. More than
// four are refused, since NumberOf would then shift a 32-bit value by 32 or more.
bool IsNumber(const RegValue& v) { return v.type == static_cast<std::uint32_t>(RegType::Dword) && v.data.size() <= 4; }

bool IsText(const RegValue& v) {
    return v.type == static_cast<std::uint32_t>(RegType::Sz) || v.type == static_cast<std::uint32_t>(RegType::ExpandSz);
}

// Puts the bytes together lowest first: 2C 01 00 00 gives 0x2C | 0x01 << 8 = 300. Empty data gives
// 0. Relies on IsNumber having checked the size.
std::uint32_t NumberOf(const RegValue& v) {
    std::uint32_t n = 0;
    for (size_t i = 0; i < v.data.size(); ++i) n |= static_cast<std::uint32_t>(v.data[i]) << (8 * i);
    return n;
}

// Stored texts end at their first NUL, as in the kiosk's own key.
std::wstring TextOf(const RegValue& v) {
    // The division drops an odd last byte, which keeps the index 2 * i + 1 inside the data.
    std::wstring text(v.data.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

} // namespace

// Either pointer may be null when the scope has no readable key; Find skips it, so with no policy
// keys each lookup returns nothing and reports nothing.
PolicyReader::PolicyReader(IPolicyStore& store)
    : machine_(store.Open(PolicyScope::Machine)), user_(store.Open(PolicyScope::User)) {}

std::optional<RegValue> PolicyReader::Find(const std::wstring& name, bool (*fits)(const RegValue&),
                                           const wchar_t* expected) {
    // The order of this array is the precedence: the first source with a fitting value wins.
    const std::pair<IRegistryKey*, const wchar_t*> sources[] = {{machine_.get(), L"the machine"},
                                                                {user_.get(), L"the user"}};
    for (const auto& [key, whose] : sources) {
        if (!key) continue;
        std::optional<RegValue> value;
        try {
            value = key->Query(name);
        } catch (const std::exception&) {
            // A failed read counts as not set, so the next source still gets its turn and one bad
            // value does not stop the rest.
            ignored_.push_back(L"Policy value '" + name + L"' of " + whose + L" ignored: it cannot be read");
            continue;
        }
        if (!value) continue;
        // Returning here means the user's value is not even queried once the machine's fits, so a
        // wrong type in the user's key then goes unreported.
        if (fits(*value)) return value;
        ignored_.push_back(L"Policy value '" + name + L"' of " + whose + L" ignored: not " + expected);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> PolicyReader::Number(const std::wstring& name) {
    if (auto v = Find(name, IsNumber, L"a number (REG_DWORD)")) return NumberOf(*v);
    return std::nullopt;
}

std::optional<std::wstring> PolicyReader::Text(const std::wstring& name) {
    if (auto v = Find(name, IsText, L"a text (REG_SZ)")) return TextOf(*v);
    return std::nullopt;
}

const std::vector<std::wstring>& PolicyValueNames() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> list;
        for (const auto& f : SettingFields())
            if (!f.IsPassword()) list.emplace_back(f.name); // a password never comes from a policy
        return list;
    }();
    return names;
}

PolicyResult ApplyPolicies(IPolicyStore& store, TMarkupConfig& config) {
    PolicyReader reader(store);
    PolicyResult result;
    for (const auto& field : SettingFields()) {
        if (field.IsPassword()) continue; // never taken from a policy
        const std::wstring name = field.name;
        // The lambda is compiled once for each kind of member, and its result says whether a
        // policy supplied a value for this field.
        const bool set = std::visit(
            [&](auto member) -> bool {
                using M = decltype(member);
                // Not reached at run time because passwords are skipped above, but std::visit
                // still compiles the lambda for this kind; without the branch it would fall into
                // the numeric one.
                if constexpr (std::is_same_v<M, PasswordMember>) {
                    return false;
                } else if constexpr (std::is_same_v<M, std::wstring TMarkupConfig::*>) {
                    auto text = reader.Text(name);
                    if (text) config.*member = *text;
                    return text.has_value();
                } else {
                    // One number serves three kinds of field: a flag is true for anything but 0,
                    // an integer keeps the bits (0xFFFFFFFF becomes -1), and the call type keeps
                    // the low byte (0x102 becomes 2).
                    auto number = reader.Number(name);
                    if (!number) return false;
                    if constexpr (std::is_same_v<M, bool TMarkupConfig::*>)
                        config.*member = *number != 0;
                    else if constexpr (std::is_same_v<M, std::int32_t TMarkupConfig::*>)
                        config.*member = static_cast<std::int32_t>(*number);
                    else // as from the kiosk's key: the low eight bits
                        config.*(member.member) = static_cast<TCallToType>(*number & 0xFF);
                    return true;
                }
            },
            field.member);
        // The name is locked even if the policy's value equals the one the record already had.
        if (set) result.locks.Lock(name);
    }
    result.ignored = reader.Ignored();
    return result;
}

namespace {
// The numbers are stored as read, without a range check. A row added here is both listed by
// ExtendedPolicyValueNames and applied by ApplyExtendedPolicies.
const std::pair<const wchar_t*, std::uint32_t TExtendedConfig::*> kExtendedFields[] = {
    {kLogSizeLimitValue, &TExtendedConfig::iLogSizeLimitMB},
    {kReconnectAfterValue, &TExtendedConfig::iReconnectAfter},
    {kGuardHangTimeoutValue, &TExtendedConfig::iGuardHangTimeout},
    {kNoOperatorSecondsValue, &TExtendedConfig::iNoOperatorSeconds},
    {kEventLogValue, &TExtendedConfig::iEventLog},
    {kChatFromAnyoneValue, &TExtendedConfig::iChatFromAnyone},
    {kKeepDisplayOnValue, &TExtendedConfig::iKeepDisplayOn},
    {kConfiguratorShortcutValue, &TExtendedConfig::iConfiguratorShortcut},
};
const std::pair<const wchar_t*, std::wstring TExtendedConfig::*> kExtendedTextFields[] = {
    {kOpeningHoursValue, &TExtendedConfig::sOpeningHours},
    {kLanguageValue, &TExtendedConfig::sLanguage},
    {kNoOperatorImageValue, &TExtendedConfig::sImageNoOperator},
    {kClosedImageValue, &TExtendedConfig::sImageClosed},
};
} // namespace

const std::vector<std::wstring>& ExtendedPolicyValueNames() {
    static const std::vector<std::wstring> names = [] {
        std::vector<std::wstring> list;
        for (const auto& [name, member] : kExtendedFields) list.emplace_back(name);
        for (const auto& [name, member] : kExtendedTextFields) list.emplace_back(name);
        return list;
    }();
    return names;
}

// A field without a usable policy value keeps what `config` held on entry, so the caller fills the
// record first.
PolicyResult ApplyExtendedPolicies(IPolicyStore& store, TExtendedConfig& config) {
    PolicyReader reader(store);
    PolicyResult result;
    for (const auto& [name, member] : kExtendedFields) {
        if (auto number = reader.Number(name)) {
            config.*member = *number;
            result.locks.Lock(name);
        }
    }
    for (const auto& [name, member] : kExtendedTextFields) {
        if (auto text = reader.Text(name)) {
            config.*member = *text;
            result.locks.Lock(name);
        }
    }
    result.ignored = reader.Ignored();
    return result;
}

std::wstring JoinPolicyNames(const PolicyLocks& locks) {
    std::wstring text;
    // Walks the table and not the lock set, which is sorted by name: locks on Layout and Server
    // come out as "Server, Layout". A locked name that is not in the table is left out.
    for (const auto& field : SettingFields()) {
        if (!locks.IsLocked(field.name)) continue;
        if (!text.empty()) text += L", ";
        text += field.name;
    }
    return text;
}

// Works on its own copy of the edited record. With an own layout of 1, a policy layout of 2 and a
// lock on "Layout", the result has 1 again, while unlocked fields keep their edits.
TMarkupConfig WithoutPolicyValues(TMarkupConfig edited, const TMarkupConfig& own, const PolicyLocks& locks) {
    for (const auto& field : SettingFields()) {
        if (!locks.IsLocked(field.name)) continue;
        std::visit(
            [&](auto member) {
                using M = decltype(member);
                if constexpr (std::is_same_v<M, CallToTypeMember> || std::is_same_v<M, PasswordMember>)
                    edited.*(member.member) = own.*(member.member);
                else
                    edited.*member = own.*member;
            },
            field.member);
    }
    return edited;
}

} // namespace kiosk
