#pragma once
// Settings set by the organisation (Group Policy, device management). They live under
// SOFTWARE\Policies\Veltrane\Kiosk, in the machine's hive and in the user's, with the same value
// names and types as the kiosk's own key, and win over the kiosk's own values:
//
//     machine policy  >  user policy  >  the kiosk's own key
//
// Machine policy wins because it is what the organisation sets for the terminal itself, whoever
// logs on; it is also the order administrators know from other managed programs. A policy value
// of the wrong type counts as not set (the next source is used) and is reported. The password is
// never taken from a policy. With no policy key the record is exactly what LoadSettings made.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "settings/settings_ext.h"

namespace kiosk {

inline constexpr wchar_t kPolicyKey[] = L"SOFTWARE\\Policies\\Veltrane\\Kiosk";

enum class PolicyScope { Machine, User };

// Read-only access to the two policy keys (standard users may not write there).
class IPolicyStore {
public:
    virtual ~IPolicyStore() = default;
    // The policy key of the scope, opened for reading; null when it does not exist or cannot be read.
    virtual std::unique_ptr<IRegistryKey> Open(PolicyScope scope) = 0;
};

// The policy values in force, looked up by value name: the machine's before the user's.
class PolicyReader {
public:
    explicit PolicyReader(IPolicyStore& store);

    // The number (REG_DWORD) set by policy for `name`; nothing when no policy sets a usable one.
    std::optional<std::uint32_t> Number(const std::wstring& name);
    // The text (REG_SZ, or REG_EXPAND_SZ taken literally) set by policy for `name`.
    std::optional<std::wstring> Text(const std::wstring& name);

    // One line for each policy value that was passed over, e.g.
    // "Policy value 'Layout' of the machine ignored: not a number (REG_DWORD)".
    const std::vector<std::wstring>& Ignored() const { return ignored_; }

private:
    std::optional<RegValue> Find(const std::wstring& name, bool (*fits)(const RegValue&), const wchar_t* expected);

    std::unique_ptr<IRegistryKey> machine_;
    std::unique_ptr<IRegistryKey> user_;
    std::vector<std::wstring> ignored_;
};

// Which of the record's values a policy holds, by registry value name ("Server", "Call to type").
class PolicyLocks {
public:
    bool IsLocked(std::wstring_view valueName) const { return names_.contains(std::wstring(valueName)); }
    bool Any() const { return !names_.empty(); }
    const std::set<std::wstring>& Names() const { return names_; }
    void Lock(const std::wstring& valueName) { names_.insert(valueName); }

private:
    std::set<std::wstring> names_;
};

struct PolicyResult {
    PolicyLocks locks;
    std::vector<std::wstring> ignored; // as PolicyReader::Ignored
};

// The record's values that a policy may set, in the order of the settings key: every stored value
// except the password.
const std::vector<std::wstring>& PolicyValueNames();

// Puts the values set by policy into the record (after LoadSettings) and says which fields they hold.
// Never throws for a policy value: one of the wrong type is reported in `ignored` and passed over.
PolicyResult ApplyPolicies(IPolicyStore& store, TMarkupConfig& config);

// The values beyond the record that a policy may set ("Log Size Limit", "Reconnect After",
// "Guard Hang Timeout", "No operator seconds", "Event Log", "Chat From Anyone", "Keep Display On",
// and the texts "Opening Hours", "Language", "No operator image", "Closed image"), and the same for them: values as the kiosk's key holds them; the
// programs that use them bring them into their ranges as they do with their own values.
const std::vector<std::wstring>& ExtendedPolicyValueNames();
PolicyResult ApplyExtendedPolicies(IPolicyStore& store, TExtendedConfig& config);

// What to store after editing a record to which policies were applied: the fields that a policy
// holds get back the values of `own`, the record as the kiosk's own key gave it, so that saving
// never copies an organisation's value into the kiosk's key (where it would outlive the policy).
TMarkupConfig WithoutPolicyValues(TMarkupConfig edited, const TMarkupConfig& own, const PolicyLocks& locks);

// "Server, Layout": the names a policy holds, in the order of the settings key, for the log.
std::wstring JoinPolicyNames(const PolicyLocks& locks);

// The short note beside a field that a policy holds.
inline constexpr wchar_t kPolicyLockedNote[] = L"Set by your organisation";

} // namespace kiosk
