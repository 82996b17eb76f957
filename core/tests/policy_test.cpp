// Values set by the organisation: which source wins, what is never taken from a policy, and what
// saving does with a field that a policy holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "fakes.h"
#include "settings/policy.h"

namespace kiosk {
namespace {

using test::FakeProtector;
using test::MemoryPolicyStore;
using test::MemoryRegistry;

// The result table uses this for a value whose type no text setting accepts, and FillOwnKey uses
// it for the protected password.
RegValue Binary(std::vector<std::uint8_t> data) { return {static_cast<std::uint32_t>(RegType::Binary), std::move(data)}; }
// Builds the value with TextValue and changes only the type, so a row using it differs from a
// plain text row in the type alone.
RegValue ExpandText(const std::wstring& text) {
    RegValue v = TextValue(text);
    v.type = static_cast<std::uint32_t>(RegType::ExpandSz);
    return v;
}

using Source = std::optional<RegValue>;

// One value in the three places it can come from.
struct WinnerRow {
    // Also becomes the end of the generated test name, so it must be unique among the rows and
    // made of letters, digits and underscores only.
    const char* name;
    std::wstring valueName;
    // An empty optional means the value is absent from that place. That is not the same as
    // TextValue(L""), which is a present value with empty text and can win.
    Source own, user, machine;
    std::wstring expectServer; // for "Server" rows
    std::int32_t expectLayout; // for "Layout" rows
    // True in the rows where a policy value was really taken. A policy value that was passed over
    // locks nothing.
    bool expectLocked;
    // Counts the policy values passed over, the user's and the machine's together, so it is 2 when
    // both have the wrong type.
    size_t expectIgnored;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WinnerRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const WinnerRow& row, std::ostream* os) { *os << row.name; }

class PolicyWinner : public testing::TestWithParam<WinnerRow> {};

// Each row goes the way of a real start: the kiosk's own value is loaded into the record first,
// then the policies are laid over the same record. The outcome is judged by the field, the lock
// and the report of passed-over values together.
TEST_P(PolicyWinner, MachineOverUserOverOwnKey) {
    const WinnerRow& row = GetParam();
    MemoryRegistry registry;
    // Set even when the row has no own value, so such a row stands for an existing key that lacks
    // this one value, not for a first start without a key.
    registry.exists = true;
    if (row.own) registry.values[row.valueName] = *row.own;
    MemoryPolicyStore store;
    if (row.user) store.user[row.valueName] = *row.user;
    if (row.machine) store.machine[row.valueName] = *row.machine;

    FakeProtector protector;
    TMarkupConfig config;
    // Must run before ApplyPolicies, which changes this record in place and leaves a field alone
    // when no policy value is usable. Whatever is loaded here is therefore the fallback.
    LoadSettings(registry, protector, config);
    const PolicyResult result = ApplyPolicies(store, config);

    // Any name other than "Server" is compared as the layout, so a row for a third setting needs a
    // branch of its own here.
    if (row.valueName == L"Server") EXPECT_EQ(config.sServer, row.expectServer);
    else EXPECT_EQ(config.iLayout, row.expectLayout);
    EXPECT_EQ(result.locks.IsLocked(row.valueName), row.expectLocked);
    // Together with the line above this shows that the row's own value is the only one locked, not
    // just that it is among the locked ones.
    EXPECT_EQ(result.locks.Names().size(), row.expectLocked ? 1u : 0u);
    EXPECT_EQ(result.ignored.size(), row.expectIgnored);
    // Each report must quote the value's name. With nothing ignored this loop checks nothing,
    // which is why the count is compared first.
    for (const auto& line : result.ignored) EXPECT_NE(line.find(L"'" + row.valueName + L"'"), std::wstring::npos);
}

// In WrongTypeOnMachineFallsToUser the machine's number 7 cannot be a server, so it is reported (1
// ignored) and user.example wins and is locked. With a binary user value as well, both are
// reported (2 ignored), own.example stays and nothing is locked. The last row has the right type
// but eight bytes; reading just the first four would give layout 0, so the expected 6 shows that
// the length counts too.
const WinnerRow kWinnerRows[] = {
    {"OwnKeyOnly", L"Server", TextValue(L"own.example"), {}, {}, L"own.example", 0, false, 0},
    {"UserPolicyOverOwnKey", L"Server", TextValue(L"own.example"), TextValue(L"user.example"), {}, L"user.example", 0, true, 0},
    {"MachinePolicyOverOwnKey", L"Server", TextValue(L"own.example"), {}, TextValue(L"machine.example"), L"machine.example", 0, true, 0},
    {"MachinePolicyOverUserPolicy", L"Server", TextValue(L"own.example"), TextValue(L"user.example"), TextValue(L"machine.example"), L"machine.example", 0, true, 0},
    {"PolicyWithoutOwnValue", L"Server", {}, TextValue(L"user.example"), {}, L"user.example", 0, true, 0},
    {"EmptyPolicyTextStillWins", L"Server", TextValue(L"own.example"), {}, TextValue(L""), L"", 0, true, 0},
    {"ExpandTextTakenLiterally", L"Server", {}, {}, ExpandText(L"%COMPUTERNAME%.example"), L"%COMPUTERNAME%.example", 0, true, 0},
    {"WrongTypeOnMachineFallsToUser", L"Server", TextValue(L"own.example"), TextValue(L"user.example"), DwordValue(7), L"user.example", 0, true, 1},
    {"WrongTypeEverywhereKeepsOwnValue", L"Server", TextValue(L"own.example"), Binary({1, 2}), DwordValue(7), L"own.example", 0, false, 2},
    {"NumberOwnKeyOnly", L"Layout", DwordValue(6), {}, {}, L"", 6, false, 0},
    {"NumberAbsentEverywhereIsDefault", L"Layout", {}, {}, {}, L"", 1, false, 0},
    {"NumberUserPolicy", L"Layout", DwordValue(6), DwordValue(0), {}, L"", 0, true, 0},
    {"NumberMachinePolicyOverUser", L"Layout", DwordValue(6), DwordValue(0), DwordValue(1), L"", 1, true, 0},
    {"NumberAsTextIgnored", L"Layout", DwordValue(6), TextValue(L"0"), {}, L"", 6, false, 1},
    {"NumberLongerThanFourBytesIgnored", L"Layout", DwordValue(6), {}, RegValue{static_cast<std::uint32_t>(RegType::Dword), {0, 0, 0, 0, 0, 0, 0, 0}}, L"", 6, false, 1},
};

// Names each case after its row, as in Rows/PolicyWinner.MachineOverUserOverOwnKey/OwnKeyOnly, so
// a failure or a test filter points to one row instead of an index.
INSTANTIATE_TEST_SUITE_P(Rows, PolicyWinner, testing::ValuesIn(kWinnerRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The record as LoadSettings gives it for a key with a value of every kind.
void FillOwnKey(MemoryRegistry& registry, FakeProtector& protector) {
    registry.exists = true;
    registry.values[L"Server"] = TextValue(L"own.example");
    registry.values[L"User"] = TextValue(L"kiosk1");
    // Stored as the protector's output, because LoadSettings undoes the protection; the tests
    // below expect to get "secret" back.
    registry.values[L"Password"] = Binary(protector.Protect(L"secret"));
    registry.values[L"Call to type"] = DwordValue(1);
    registry.values[L"Call to"] = TextValue(L"op1,op2");
    registry.values[L"Show chat message"] = DwordValue(0);
    // 6 is neither the default 1 nor the 0 that the policies below set, so the layout in a result
    // tells which source it came from.
    registry.values[L"Layout"] = DwordValue(6);
    registry.values[L"Invite Duration"] = DwordValue(45);
}

TEST(Policy, WithoutPolicyKeysTheRecordIsExactlyTheLoadedOne) {
    MemoryRegistry registry;
    FakeProtector protector;
    // The pass without a key has to come first. The registry is shared by both passes and is
    // filled only in the second, so the other order would leave the values in place for "first
    // start".
    for (bool ownKey : {false, true}) {
        SCOPED_TRACE(ownKey ? "with the kiosk's key" : "first start");
        if (ownKey) FillOwnKey(registry, protector);
        TMarkupConfig loaded;
        LoadSettings(registry, protector, loaded);
        // A copy, because ApplyPolicies writes into the record it is given and the loaded one is
        // needed unchanged for the comparisons.
        TMarkupConfig config = loaded;
        MemoryPolicyStore store;
        const PolicyResult result = ApplyPolicies(store, config);
        EXPECT_EQ(config, loaded);
        EXPECT_FALSE(result.locks.Any());
        EXPECT_TRUE(result.ignored.empty());
        // With no locks nothing may be taken back from the second record, so what would be saved
        // is the same as what was loaded.
        EXPECT_EQ(WithoutPolicyValues(config, loaded, result.locks), loaded);
    }
}

// Fills the machine's policy with a value for each name the kiosk takes, plus two it must not
// take, and compares the whole record. A value that lands in the wrong field is caught as well as
// one that lands nowhere.
TEST(Policy, EveryPolicyValueReachesItsFieldAndTheRestNever) {
    MemoryRegistry registry;
    FakeProtector protector;
    FillOwnKey(registry, protector);
    TMarkupConfig config;
    LoadSettings(registry, protector, config);

    MemoryPolicyStore store;
    auto& m = store.machine;
    m[L"Show content"] = DwordValue(1);
    m[L"Logo image"] = TextValue(L"C:\\p\\logo.png");
    m[L"Call image"] = TextValue(L"C:\\p\\call.png");
    m[L"Calling image"] = TextValue(L"C:\\p\\calling.png");
    m[L"Reject image"] = TextValue(L"C:\\p\\reject.png");
    m[L"Connecting image"] = TextValue(L"C:\\p\\connecting.png");
    m[L"Promo video"] = TextValue(L"C:\\p\\promo.mp4");
    m[L"Server"] = TextValue(L"policy.example");
    m[L"User"] = TextValue(L"kiosk9");
    m[L"Call to type"] = DwordValue(0x102); // the low eight bits, as from the kiosk's key
    // Present but empty, so it must replace the "op1,op2" of the kiosk's own key with no operators
    // at all.
    m[L"Call to"] = TextValue(L"");
    // Deliberately not 1: any number other than zero has to switch the flag on, and the expected
    // record has it as true.
    m[L"Forced Portrait"] = DwordValue(2);
    m[L"Notify manager"] = DwordValue(1);
    m[L"Manager"] = TextValue(L"boss");
    m[L"Show chat message"] = DwordValue(1);
    m[L"Chat message duration"] = DwordValue(12);
    m[L"Background image"] = TextValue(L"C:\\p\\back.png");
    m[L"Write log"] = DwordValue(1);
    m[L"Continue Calling"] = DwordValue(1);
    m[L"Invite Duration"] = DwordValue(20);
    m[L"Attempts count"] = DwordValue(3);
    m[L"Layout"] = DwordValue(0);
    m[L"Password"] = TextValue(L"from-policy"); // never from a policy
    m[L"Camera"] = TextValue(L"policy camera"); // a device value is no setting of the record

    const PolicyResult result = ApplyPolicies(store, config);
    // Stays empty although the store also holds "Password" and "Camera". Names that are not policy
    // values are left out without a report; only a known name with an unusable value is reported.
    EXPECT_TRUE(result.ignored.empty());
    // Equality in both directions: each policy name must be given a value above, so a name added
    // to PolicyValueNames fails here until the store and the expected record know it too. The two
    // calls must return the same lasting container, since the range is built from the begin of one
    // and the end of the other.
    EXPECT_EQ(result.locks.Names(), std::set<std::wstring>(PolicyValueNames().begin(), PolicyValueNames().end()));
    EXPECT_FALSE(result.locks.IsLocked(L"Password"));
    EXPECT_FALSE(result.locks.IsLocked(L"Camera"));

    // Starts from the defaults, not from the loaded record, so a field that is not set below must
    // come out of ApplyPolicies at its default.
    TMarkupConfig expected;
    expected.bShowContent = true;
    expected.sImageLogo = L"C:\\p\\logo.png";
    expected.sImageCall = L"C:\\p\\call.png";
    expected.sImageCalling = L"C:\\p\\calling.png";
    expected.sImageReject = L"C:\\p\\reject.png";
    expected.sImageConnecting = L"C:\\p\\connecting.png";
    expected.sVideo = L"C:\\p\\promo.mp4";
    expected.sServer = L"policy.example";
    expected.sUser = L"kiosk9";
    // The value from the kiosk's own key, not the "from-policy" in the store.
    expected.sPassword = L"secret";
    // 0x102 cut to its low eight bits is 2, the number of this kind. The own key's 1 would show
    // that the policy was not applied.
    expected.iCallToType = ctAB;
    expected.sCallTo = L"";
    expected.bForcedPortrait = true;
    expected.bNotifyManager = true;
    expected.sManager = L"boss";
    expected.bShowChat = true;
    expected.iChatDuration = 12;
    expected.sImageBackgound = L"C:\\p\\back.png";
    expected.bWriteLog = true;
    expected.bContinueCalling = true;
    expected.iInviteDuration = 20;
    expected.iAttemptsCnt = 3;
    expected.iLayout = 0;
    EXPECT_EQ(config, expected);
}

TEST(Policy, AnUnreadablePolicyValueIsReportedAndPassedOver) {
    MemoryPolicyStore store;
    store.machine[L"Server"] = TextValue(L"machine.example");
    store.user[L"Server"] = TextValue(L"user.example");
    // Matched by name, so neither the good machine value nor the good user value can be used, and
    // falling back from the machine to the user does not help.
    store.unreadable = L"Server"; // both keys fail on it
    TMarkupConfig config;
    config.sServer = L"own.example";
    const PolicyResult result = ApplyPolicies(store, config);
    EXPECT_EQ(config.sServer, L"own.example");
    EXPECT_FALSE(result.locks.IsLocked(L"Server"));
    // An assertion that stops the test, because the next line indexes the list. Two entries, one
    // for each key; the machine is tried first, so its report comes first.
    ASSERT_EQ(result.ignored.size(), 2u);
    EXPECT_EQ(result.ignored[0], L"Policy value 'Server' of the machine ignored: it cannot be read");
}

// The configurator's path: load, apply, edit, store. The kiosk's key keeps its own values for the
// fields a policy holds, so that removing the policy brings them back; edits elsewhere are stored.
TEST(Policy, SavingNeverCopiesAPolicyValueIntoTheKiosksKey) {
    MemoryRegistry registry;
    FakeProtector protector;
    FillOwnKey(registry, protector);
    MemoryPolicyStore store;
    store.user[L"Server"] = TextValue(L"policy.example");
    store.machine[L"Layout"] = DwordValue(0);

    // Must be kept as loaded until saving, because WithoutPolicyValues takes the locked fields
    // from it. Only the copy below gets the policies and the edits.
    TMarkupConfig own;
    LoadSettings(registry, protector, own);
    TMarkupConfig edited = own;
    const PolicyResult result = ApplyPolicies(store, edited);
    edited.sServer = L"typed.example"; // a locked field changed anyway (the dialog must not allow it)
    edited.sManager = L"boss";         // a free field
    // "Server" and "Layout" are locked, so they are written from the loaded record as own.example
    // and 6, and both policy.example and typed.example are dropped. "Manager" is not locked, so
    // the edited boss is written.
    SaveSettings(registry, protector, WithoutPolicyValues(edited, own, result.locks));

    TMarkupConfig reloaded;
    LoadSettings(registry, protector, reloaded);
    EXPECT_EQ(reloaded.sServer, L"own.example");
    // The 0 from the policy was in the edited record when it was saved. Finding it here would mean
    // that the policy outlives its own removal.
    EXPECT_EQ(reloaded.iLayout, 6);
    EXPECT_EQ(reloaded.sManager, L"boss");
    EXPECT_EQ(reloaded.sPassword, L"secret");
    EXPECT_TRUE(store.user.contains(L"Server")); // untouched: the store cannot be written at all

    // Applying the policies to the reloaded record gives the organisation's values again, so
    // saving has not weakened the policy for the next start.
    TMarkupConfig effective = reloaded;
    ApplyPolicies(store, effective);
    EXPECT_EQ(effective.sServer, L"policy.example");
    EXPECT_EQ(effective.iLayout, 0);
}

TEST(Policy, ValuesBeyondTheRecordFollowTheSameRule) {
    MemoryPolicyStore store;
    store.user[L"Log Size Limit"] = DwordValue(50);
    store.machine[L"Log Size Limit"] = DwordValue(0);        // the machine's "no limit" wins
    store.user[L"Guard Hang Timeout"] = DwordValue(120);
    store.machine[L"Event Log"] = DwordValue(0);
    store.user[L"Chat From Anyone"] = DwordValue(1);
    store.machine[L"Chat From Anyone"] = DwordValue(0);      // the machine's "known senders only" wins
    store.machine[L"Reconnect After"] = TextValue(L"30");    // wrong type: passed over
    store.machine[L"Server"] = TextValue(L"not.for.this");   // a record value: not touched here
    TExtendedConfig config;
    // Given before the policies are applied, so that the passed-over "Reconnect After" can be seen
    // to leave it alone.
    config.iReconnectAfter = 15;
    // Both the record and the user's policy say 1, so the expected 0 can only come from the
    // machine.
    config.iChatFromAnyone = 1;
    const PolicyResult result = ApplyExtendedPolicies(store, config);
    TExtendedConfig expected;
    expected.iLogSizeLimitMB = 0;
    expected.iReconnectAfter = 15;
    expected.iGuardHangTimeout = 120;
    expected.iEventLog = 0;
    expected.iChatFromAnyone = 0;
    EXPECT_EQ(config, expected);
    // "Reconnect After" is missing because its value was unusable, and "Server" because it belongs
    // to the other record.
    EXPECT_EQ(result.locks.Names(), (std::set<std::wstring>{L"Log Size Limit", L"Guard Hang Timeout", L"Event Log",
                                                            L"Chat From Anyone"}));
    // One report only: "Server" does not count as ignored here, since this function does not look
    // at it.
    ASSERT_EQ(result.ignored.size(), 1u);
    EXPECT_NE(result.ignored[0].find(L"'Reconnect After'"), std::wstring::npos);

    MemoryPolicyStore none;
    TExtendedConfig untouched;
    EXPECT_FALSE(ApplyExtendedPolicies(none, untouched).locks.Any());
    EXPECT_EQ(untouched, TExtendedConfig{});
}

// The kiosk starts with the organisation's values, says so in its log, and reports a policy value it
// could not use; without a policy store nothing changes.
TEST(Policy, TheKioskStartsWithThePolicyValues) {
    // Both passes fill the store alike; only the pointer handed to the kiosk differs, so any
    // difference in the result comes from the policies.
    for (bool withStore : {true, false}) {
        SCOPED_TRACE(withStore ? "with policies" : "without a policy store");
        test::KioskFixture base(test::KioskFixture::DefaultConfig(), false);
        MemoryPolicyStore store;
        store.user[L"Server"] = TextValue(L"policy.example");
        store.machine[L"Show chat message"] = DwordValue(0);
        store.machine[L"Layout"] = TextValue(L"6"); // wrong type: reported, the kiosk's own 1 stays
        // The policy store is handed over at construction, so the test builds its own kiosk on the
        // fixture's fakes. A null pointer means that there is no policy store, and the kiosk must
        // then start with its own values.
        KioskMain kiosk{KioskMain::Deps{base.registry, base.protector, base.logFile, base.clock, base.random, base.view,
                                        base.promo, base.chat, base.configurator, base.process,
                                        base.power, base.pinPrompt, base.ticks, withStore ? &store : nullptr}};
        kiosk.SetControl(&base.control);
        kiosk.FormCreate();
        kiosk.FormShow();
        kiosk.HandleControlEvent(event_id::OnXAfterStart, {});
        EXPECT_EQ(kiosk.Config().sServer, withStore ? L"policy.example" : L"srv");
        EXPECT_EQ(kiosk.Config().bShowChat, !withStore);
        EXPECT_EQ(kiosk.Config().iLayout, 1);
        const std::wstring connect = withStore ? L"connectToServer(policy.example)" : L"connectToServer(srv)";
        // The record alone would not show that the policy was applied in time. This checks that
        // the connection itself was made to the right server.
        EXPECT_NE(std::find(base.rec.calls.begin(), base.rec.calls.end(), connect), base.rec.calls.end());
        const auto messages = base.Messages();
        // Taken from the very start of the log, so the test also fails if another line is written
        // before the two about policies. Without a store the range is empty.
        const std::vector<std::wstring> policyLines(messages.begin(), messages.begin() + (withStore ? 2 : 0));
        if (withStore) {
            // The first line lists only the values that were taken, in the sorted order of the set
            // of names. "Layout" appears in the second line alone, with the reason.
            EXPECT_EQ(policyLines, (std::vector<std::wstring>{
                                       L"Settings set by policy: Server, Show chat message",
                                       L"Policy value 'Layout' of the machine ignored: not a number (REG_DWORD)"}));
        }
        if (!withStore) {
            // The first letter is left out so that both "Policy value" and "set by policy" would
            // be found.
            for (const auto& line : messages) EXPECT_EQ(line.find(L"olicy"), std::wstring::npos) << "no policy line";
        }
    }
}

// "Keep Display On" set by the organisation keeps the display on from the start.
TEST(Policy, KeepDisplayOnFromAPolicy) {
    test::KioskFixture base(test::KioskFixture::DefaultConfig(), false);
    // The kiosk's own key says no, so the request for the display can only come from the machine's
    // policy.
    base.registry.values[L"Keep Display On"] = DwordValue(0);
    MemoryPolicyStore store;
    store.machine[L"Keep Display On"] = DwordValue(1);
    KioskMain kiosk{KioskMain::Deps{base.registry, base.protector, base.logFile, base.clock, base.random, base.view,
                                    base.promo, base.chat, base.configurator, base.process, base.power, base.pinPrompt,
                                    base.ticks, &store}};
    // The window is never shown here: the request must already have been made, exactly once, when
    // creation is done.
    kiosk.FormCreate();
    EXPECT_EQ(kiosk.ExtendedConfig().iKeepDisplayOn, 1u);
    EXPECT_EQ(base.power.asked, (std::vector<std::wstring>{L"display required"}));
}

#ifdef KIOSK_SOURCE_DIR
// The administrative template offers exactly the values that the kiosk takes from a policy.
TEST(Policy, TheAdministrativeTemplateNamesExactlyThePolicyValues) {
    // The macro has to be a string literal, as it is joined to the path at compile time. The test
    // exists only in builds that define it.
    std::ifstream file(KIOSK_SOURCE_DIR "/package/policy/VeltraneKiosk.admx");
    ASSERT_TRUE(file) << "package/policy/VeltraneKiosk.admx not found";
    std::stringstream text;
    text << file.rdbuf();
    const std::string admx = text.str();
    // A set, because the template may name one value in several places and only the names matter.
    std::set<std::string> named;
    // Group 1 is the name between the quotes: valueName="Server" gives Server. The backslash
    // before the last quote must stay, because a bracket followed directly by a quote would end
    // the raw string there; to the expression it is still a plain quote.
    const std::regex valueName(R"(valueName="([^"]*)\")");
    for (auto it = std::sregex_iterator(admx.begin(), admx.end(), valueName); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1]);
    std::set<std::string> expected;
    // Narrows each name character by character, which is right only as long as the names are plain
    // ASCII.
    for (const auto& name : PolicyValueNames()) expected.insert(std::string(name.begin(), name.end()));
    for (const auto& name : ExtendedPolicyValueNames()) expected.insert(std::string(name.begin(), name.end()));
    expected.insert("Configurator PIN"); // read by the PIN's own code (pin/pin_prompt.h)
    // Fails in both directions: for a setting the template offers but the kiosk would not take,
    // and for one the kiosk takes but administrators could not find.
    EXPECT_EQ(named, expected);
    // Not covered by the comparison above, which would still pass if "Password" were added to both
    // the template and the list of names.
    EXPECT_FALSE(named.contains("Password"));
}
#endif

} // namespace
} // namespace kiosk
