// The Windows Event Log's events: which event for which session-log line, the burst bound, the
// "Event Log" switch, a failing log left alone, the text of an event, and that the event table,
// the message table and the guide agree.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/text.h"
#include "eventlog/event_reporter.h"
#include "eventlog/event_settings.h"
#include "eventlog/log_events.h"
#include "fakes.h"
#include "guard/crash_dumps.h"
#include "guard/guard.h"
#include "settings/setting_fields.h"

using namespace kiosk;
using namespace kiosk::eventlog;
using namespace kiosk::test;

namespace {

// The machine's policy key in memory.
struct MachinePolicies : IPolicyStore {
    struct Key : IRegistryKey {
        // Refers to the store's own map, so a key sees later changes to it and must not outlive
        // the store that opened it.
        const std::map<std::wstring, RegValue>& values;
        explicit Key(const std::map<std::wstring, RegValue>& v) : values(v) {}
        std::optional<RegValue> Query(const std::wstring& name) override {
            auto it = values.find(name);
            if (it == values.end()) return std::nullopt;
            return it->second;
        }
        // Refuses every write by its result, where MemoryPolicyStore in fakes.h throws instead.
        bool Set(const std::wstring&, const RegValue&) override { return false; }
    };
    std::map<std::wstring, RegValue> machine;
    std::unique_ptr<IRegistryKey> Open(PolicyScope scope) override {
        // A user-scope request gets null as well as an empty machine map, so a test that sets no
        // policy looks like a machine whose policy key does not exist.
        if (scope != PolicyScope::Machine || machine.empty()) return nullptr;
        return std::make_unique<Key>(machine);
    }
};

struct StepClock : IMonotonicClock {
    // Stands still until a test adds to it, so elapsed times in the expected events are exact. The
    // guard test below adds its own time to this same base of 100000.
    std::int64_t now = 100000;
    std::int64_t NowMs() override { return now; }
};

struct RecordingSink : IEventSink {
    std::vector<EventRecord> events;
    int failures = 0; // so many of the next reports throw
    int attempts = 0;
    void Report(const EventRecord& e) override {
        // Counted before a possible throw, so `attempts` covers failed reports too, while `events`
        // holds just those that got through.
        ++attempts;
        if (failures > 0) {
            --failures;
            throw KioskError(L"The event log file is full");
        }
        events.push_back(e);
    }
    // "1011 op1@srv | 7": the number and the strings, the burst note left out when it is empty.
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> out;
        for (const EventRecord& e : events) {
            std::wstring text = std::to_wstring(e.id);
            for (std::size_t i = 0; i < e.strings.size(); ++i) {
                // Only an empty last string is dropped; an empty one before it still shows. The
                // strings "op1", "", "" of event 1011 become "1011 op1 | ", which is how a missing
                // argument stays visible in a comparison.
                if (i + 1 == e.strings.size() && e.strings[i].empty()) break;
                text += (i == 0 ? L" " : L" | ") + e.strings[i];
            }
            out.push_back(text);
        }
        return out;
    }
};

// Wires script lines through LogEvents and the reporter into the recording sink. Members are built
// in the order they are declared, so the clock and the sink must stay above the reporter, and the
// reporter above `events`. The callback captures `this`, so an object of this type must not be
// copied or moved.
struct Reporting {
    StepClock clock;
    RecordingSink sink;
    std::vector<std::wstring> logged;
    EventReporter reporter{sink, clock, [this](const std::wstring& line) { logged.push_back(line); }};
    LogEvents events{reporter, clock};

    // Each line a second and a half after the one before (no burst bound), "wait <ms>" moves the
    // clock on.
    void Play(const std::vector<std::wstring>& script) {
        for (const std::wstring& step : script) {
            if (step.rfind(L"wait ", 0) == 0) {
                // A wait adds just its own milliseconds; the 1500 ms come with the next line.
                // Placed, Wait, "wait 5600", Conference therefore puts 1500 + 5600 + 1500 = 8600
                // ms between placing the call and its answer.
                clock.now += std::stoll(step.substr(5));
                continue;
            }
            // The clock moves before the line is handed over, so the line is seen at the new time.
            // A step below 1000 ms would let the burst bound swallow repeated events of one
            // number.
            clock.now += 1500;
            events.OnLogLine(step);
        }
    }
};

// One script and the events it must give, written as Texts() writes them. The name becomes part of
// the test's name, so it has to be unique and made of letters, digits or underscores.
struct MapRow {
    const char* name;
    std::vector<std::wstring> script;
    std::vector<std::wstring> events;
};

// These strings are copied into kMapRows while the program's statics are built, which happens in
// order of definition within a file, so they must stay above the table.
const std::wstring kPlaced = L"\"kiosk7\" calling to \"op1@srv\"";
const std::wstring kToWait = L"OnXChangeState: prevState=3 (Normal), newState=4 (Wait)";
const std::wstring kToConference = L"OnXChangeState: prevState=4 (Wait), newState=5 (Conference)";
// Means a call not answered only if no Conference state came first: after kToConference the same
// line adds no event.
const std::wstring kToNormal = L"OnXChangeState: prevState=4 (Wait), newState=3 (Normal)";

// Call seconds run from placing the call and are not truncated: 8600 ms is expected as 9 and 1500
// ms as 2. In the guard rows, the lines about an exit, a hang or a missing window give no event of
// their own; their details are gathered into the 2002 of the restart line. A hung kiosk stays
// "hung" there even though an exit code, 57005, is logged after it was ended.
const MapRow kMapRows[] = {
    {"Connected", {L"OnServerConnected: {\"server\": \"srv\"}"}, {L"1001 {\"server\": \"srv\"}"}},
    {"LoggedInAsThePeerId", {L"Try login: kiosk7", L"OnLogin: {\"peerId\": \"kiosk7@srv\"}"}, {L"1002 kiosk7@srv"}},
    {"LoggedInAsTheAccountTried", {L"Try login: kiosk7", L"OnLogin: {}"}, {L"1002 kiosk7"}},
    {"ConnectionLost", {L"OnServerDisconnected: {\"reason\": 2}"}, {L"1003 server connection | {\"reason\": 2}"}},
    {"LoginLost", {L"OnLogout: {}"}, {L"1003 login | {}"}},
    {"LoginFailedWithItsText", {L"OnXLoginError: errorCode=3; "}, {L"1004 3 | Incorrect login or password"}},
    {"LoginFailedWithAnUnknownCode", {L"OnXLoginError: errorCode=-17; "}, {L"1004 -17 | no text for this code"}},
    {"LoginErrorWithoutACodeIsNoEvent", {L"OnXLoginError: errorCode=; "}, {}},
    {"CallAnswered", {kPlaced, kToWait, L"wait 5600", kToConference, kToNormal},
     {L"1010 List of users | op1@srv", L"1011 op1@srv | 9"}},
    {"CallNotAnswered", {kPlaced, kToWait, L"wait 28000", kToNormal},
     {L"1010 List of users | op1@srv", L"1012 op1@srv | 31"}},
    {"CallEndedByTheControlGoingToNone",
     {kPlaced, kToWait, L"OnXChangeState: prevState=4 (Wait), newState=0 (None)"},
     {L"1010 List of users | op1@srv", L"1012 op1@srv | 3"}},
    {"CallingOnReplacesACallThatRang",
     {kPlaced, L"\"kiosk7\" calling to \"op2@srv\"", kToWait, kToConference},
     {L"1010 List of users | op1@srv", L"1012 op1@srv | 2", L"1010 List of users | op2@srv", L"1011 op2@srv | 3"}},
    {"StatesWithoutACallAreNoEvents", {kToWait, kToConference, kToNormal}, {}},
    {"NoOperator", {L"\"kiosk7\" call to \"\": No available operators"}, {L"1013 List of users"}},
    {"NotReadyAndReadyAgain",
     {L"Not ready: the control is in state None for 300 s", L"Ready again: connected, logged in, the control in state Normal"},
     {L"1005 the control is in state None | 300 s", L"1006"}},
    {"SettingsStored", {L"Settings changed: Server, Password"}, {L"1020 Server, Password"}},
    {"PoliciesApplied", {L"Settings set by policy: Server, Layout"}, {L"1021 Server, Layout"}},
    {"ErrorBox", {L"OnAppException: no box yet", L"Error box: Incorrect login or password"},
     {L"1030 Incorrect login or password"}},
    {"CrashWithDump", {CrashLogLine(0xC0000005u, L"C:\\dumps\\VeltraneKiosk-1.dmp", L"")},
     {L"1031 0xC0000005 | C:\\dumps\\VeltraneKiosk-1.dmp"}},
    {"CrashWithoutDump", {CrashLogLine(0xC00000FDu, L"", L"disk full")},
     {L"1031 0xC00000FD | no crash dump written: disk full"}},
    {"GuardStartsTheKiosk", {L"No kiosk is running: starting it", L"Kiosk started, process 42"}, {L"2001 42"}},
    {"GuardRestartsAKioskThatExited",
     {L"Kiosk process 42 ended with exit code 0xC0000005",
      L"The kiosk window (process 42) is gone; restart in 5 s unless it comes back",
      L"The kiosk has been gone for 5 s: restarting it (restart 1 in a row)", L"Kiosk started, process 43"},
     {L"2002 exited with code 0xC0000005 (The kiosk window (process 42) is gone) | 5 s | 1", L"2001 43"}},
    {"GuardRestartsAHungKiosk",
     {L"The kiosk (process 42) has not answered for 60 s: ending it", L"Hung kiosk ended; restart in 30 s unless it comes back",
      L"Kiosk process 42 ended with exit code 57005",
      L"The kiosk has been gone for 30 s: restarting it (restart 2 in a row)"},
     {L"2002 hung (Hung kiosk ended) | 30 s | 2"}},
    {"GuardRestartsAKioskThatIsGone",
     {L"The kiosk window (process 42) is gone; restart in 120 s unless it comes back",
      L"The kiosk has been gone for 120 s: restarting it (restart 3 in a row)"},
     {L"2002 gone (The kiosk window (process 42) is gone) | 120 s | 3"}},
    {"GuardPausedAndResumed",
     {L"The kiosk is ended by -terminate: it is not restarted until \"VeltraneKioskGuard.exe -resume\"",
      L"Resumed by -resume: guarding the kiosk again", L"A kiosk window appeared (process 9): guarding again"},
     {L"2003", L"2004 -resume", L"2004 a kiosk started by hand"}},
    {"WindowsEndsTheSession",
     {L"Windows is ending the session", L"Windows is ending the session: no kiosk is started any more"},
     {L"1040 WM_ENDSESSION", L"2040 no kiosk is started any more"}},
    // Lines that are no operations event: the control's chatter, a chat message, the settings sent.
    {"OtherLinesAreNoEvents",
     {L"OnXAfterStart: ==============================================", L"setSettings: command={\"defaultP2PMatrix\": 1}",
      L"OnIncomingChatMessage: op1@srv, \"Op One\"; \"calling to \"",
      L"\"kiosk7\" calling to", L"Reconnect: attempt 1, no server connection for 30 s: connectToServer(srv)"},
     {}},
};

// The table's tests run under the suite name Lines/EventForLine, apart from the plain TEST below,
// which uses the bare name EventForLine.
class EventForLine : public ::testing::TestWithParam<MapRow> {};

} // namespace

TEST_P(EventForLine, Maps) {
    const MapRow& row = GetParam();
    Reporting r;
    // The rule supplies the "List of users" text expected in events 1010 and 1013; the log lines
    // themselves do not carry it.
    r.events.SetCallRule(ctUsersList);
    r.Play(row.script);
    EXPECT_EQ(r.sink.Texts(), row.events);
    for (const EventRecord& e : r.sink.events) {
        const EventDef* def = FindEvent(e.id);
        // Has to be an ASSERT: it leaves the test before the null definition would be dereferenced
        // in the next checks.
        ASSERT_NE(def, nullptr) << e.id;
        EXPECT_EQ(e.level, def->level) << e.id;
        // One more than the table says, because the burst note follows the event's own strings
        // even when it is empty. Event 1011 has two strings, so three are expected.
        EXPECT_EQ(e.strings.size(), static_cast<std::size_t>(def->strings) + 1) << e.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, EventForLine, ::testing::ValuesIn(kMapRows),
                         [](const ::testing::TestParamInfo<MapRow>& info) { return std::string(info.param.name); });

// The lines the guard's own decisions write, not copies of them: a restart after an exit code.
TEST(EventForLine, TheGuardsOwnLinesOfARestart) {
    Reporting r;
    guard::GuardPolicy policy;
    std::int64_t now = 0;
    auto play = [&](const std::vector<std::wstring>& lines) {
        // Sets the events' clock from the guard's time, so both move together. `now` is captured
        // by reference and the calls below advance it inside their arguments, which are evaluated
        // before this body runs; the lines are thus stamped with the moved time.
        r.clock.now = 100000 + now;
        for (const auto& line : lines) r.events.OnLogLine(line);
    };
    play(policy.Check(now, {}).log);
    play(policy.Started(now, 42));
    play(policy.Check(now += 1000, {42, true, {42}}).log);
    // The exit code is told to the policy before a Check finds the kiosk gone, so that the later
    // restart event can name the code.
    play(policy.KioskExited(now += 1000, 42, 0xC0000005u));
    // Looks once a second, as long as it takes the policy to decide on a start. The restart is
    // expected after 5 s; twenty rounds bound the loop, and a policy that never restarts then
    // fails on the number of events below.
    for (int i = 0; i < 20; ++i) {
        const guard::GuardDecision d = policy.Check(now += 1000, {});
        play(d.log);
        if (d.action == guard::GuardAction::StartKiosk) {
            play(policy.Started(now, 43));
            break;
        }
    }
    const auto texts = r.sink.Texts();
    // The checks below index three entries, so a wrong count must end the test here.
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], L"2001 42");
    // Only the start is compared, up to the opening bracket: the wording inside it comes from the
    // guard's own line and may change without breaking this test.
    EXPECT_EQ(texts[1].rfind(L"2002 exited with code 0xC0000005 (", 0), 0u) << texts[1];
    EXPECT_NE(texts[1].find(L" | 5 s | 1"), std::wstring::npos) << texts[1];
    EXPECT_EQ(texts[2], L"2001 43");
}

TEST(EventBursts, TheSameEventAtMostOnceASecondTheRestCountedWithTheNext) {
    Reporting r;
    // Reports both events at 0, 100, 200, 300 and 400 ms. The first of each passes and the other
    // four are held back and counted, separately for each event number.
    for (int i = 0; i < 5; ++i) {
        r.reporter.Report(id::ConnectionLost, {L"server connection", Dec(i)});
        r.reporter.Report(id::Connected, {Dec(i)}); // another event: its own bound
        r.clock.now += 100;
    }
    ASSERT_EQ(r.sink.Texts(), (std::vector<std::wstring>{L"1003 server connection | 0", L"1001 0"}));
    // The loop left the clock at 500 ms, so this makes exactly 1000 ms since the reported event:
    // the bound is already over at one full second.
    r.clock.now += 500; // one second after the first
    r.reporter.Report(id::ConnectionLost, {L"server connection", L"5"});
    ASSERT_EQ(r.sink.events.size(), 3u);
    EXPECT_EQ(r.sink.events[2].strings.back(), L" (and 4 more since the last)");
    r.clock.now += 1000;
    r.reporter.Report(id::ConnectionLost, {L"server connection", L"6"});
    EXPECT_EQ(r.sink.events.back().strings.back(), L""); // the count starts anew
    EXPECT_EQ(r.sink.events.size(), 4u);
}

TEST(EventReporting, OffReportsNothingAndAFailingLogIsLoggedOnceThenLeftAlone) {
    Reporting off;
    off.reporter.SetEnabled(false);
    off.events.KioskStarted(L"1.0.0", 7);
    off.events.OnLogLine(L"OnServerConnected: {}");
    // Checks attempts rather than recorded events, to show that the sink was not even called.
    EXPECT_EQ(off.sink.attempts, 0);

    StepClock clock;
    RecordingSink sink;
    // Only the first report fails and later ones would succeed, so the single attempt expected
    // below can come only from the reporter having switched itself off.
    sink.failures = 1;
    std::vector<std::wstring> logged;
    // LogEvents needs the reporter and the reporter's callback needs LogEvents. The pointer breaks
    // that circle: it is null while the two are built and set right after.
    LogEvents* events = nullptr;
    // The reporter's own line goes through the session log, which hands it back: no loop.
    EventReporter reporter(sink, clock, [&](const std::wstring& line) {
        logged.push_back(line);
        // Comes back into the events while the failed report is still being handled. A reporter
        // that logged first and switched itself off afterwards would try the sink again from here.
        if (events) events->OnLogLine(L"OnServerConnected: {}");
    });
    LogEvents mapped(reporter, clock);
    events = &mapped;
    mapped.KioskStarted(L"1.0.0", 7);
    for (int i = 0; i < 3; ++i) {
        // Two seconds apart, beyond the burst bound, so the bound cannot be the reason that
        // nothing more is attempted.
        clock.now += 2000;
        mapped.OnLogLine(L"OnLogout: {}");
    }
    EXPECT_EQ(sink.attempts, 1);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], L"Event Log: The event log file is full; no further events are reported");
    EXPECT_FALSE(reporter.Enabled());
}

TEST(EventReporting, StartedCarriesVersionAndProcessAndMissingStringsAreEmpty) {
    Reporting r;
    r.events.KioskStarted(L"1.2.3", 4711);
    r.clock.now += 2000;
    r.reporter.Report(id::CallAnswered, {L"op1"});                     // one string short
    // Strings beyond the event's own count are dropped, so the burst note keeps its place as the
    // last string. The number 999 below is not in the table and gives no event at all.
    r.reporter.Report(id::NoOperator, {L"One user", L"extra", L"more"}); // two too many
    r.reporter.Report(999, {L"no such event"});
    EXPECT_EQ(r.sink.Texts(), (std::vector<std::wstring>{L"1000 1.2.3 | 4711", L"1011 op1 | ", L"1013 One user"}));
}

TEST(EventText, EncodedAsTheSessionLogAndCutTo256) {
    // Two units short of the limit of 256: a surrogate pair still fits behind it, a four-character
    // escape does not.
    const std::wstring x254(254, L'x');
    const std::wstring highLow = L"\xD83D\xDE00";
    // A cut never splits an escape or a surrogate pair; the whole unit is left out instead. 254
    // characters plus "\x01" written out would be 258, so 254 remain, while 252 plus 4 is exactly
    // 256 and stays. A pair that begins at the 256th place is dropped, leaving 255.
    const struct {
        const char* name;
        std::wstring in;
        std::wstring out;
    } rows[] = {
        {"plain", L"op1@srv", L"op1@srv"},
        {"line break", L"a\r\nb", std::wstring(L"a\r\n") + kLogContinuation + L"b"},
        {"control", L"a\tb\x7F", L"a\\x09b\\x7F"},
        {"long", std::wstring(300, L'y'), std::wstring(256, L'y')},
        {"exactly 256", std::wstring(256, L'z'), std::wstring(256, L'z')},
        {"escape across the cut", x254 + L"\x01" + L"tail", x254},
        {"escape ending at the cut", std::wstring(252, L'x') + L"\x01" + L"tail", std::wstring(252, L'x') + L"\\x01"},
        {"pair across the cut", std::wstring(255, L'x') + highLow, std::wstring(255, L'x')},
        {"pair before the cut", x254 + highLow + L"tail", x254 + highLow},
    };
    for (const auto& row : rows) {
        const std::wstring out = EventText(row.in);
        EXPECT_EQ(out, row.out) << row.name;
        EXPECT_LE(out.size(), kMaxEventText) << row.name;
    }
}

// Never a secret in an event: a whole session of the kiosk, its every line handed to the events.
TEST(EventSecrets, NoPasswordPinOrChatTextInAnyEvent) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.sPassword = L"S3cret-Pass";
    c.iCallToType = ctUsersList;
    c.sCallTo = L"op1";
    c.bWriteLog = false; // written or not, lines reach the events
    // Not created by the fixture, so that the observer can be attached before FormCreate and
    // FormShow; lines logged during start-up would otherwise escape the check.
    KioskFixture k(c, false);
    Reporting r;
    r.events.SetCallRule(c.iCallToType);
    k.kiosk.SetLogObserver(&r.events);
    k.kiosk.FormCreate();
    k.kiosk.FormShow();
    // Moves past the one-second bound, so that a repeated event is reported and its strings are
    // searched instead of merely being counted.
    auto step = [&] { r.clock.now += 1500; };
    k.Event(event_id::OnXAfterStart);
    step();
    k.Event(event_id::OnServerConnected, {L"{}"});
    step();
    k.Login();
    step();
    k.Abook(Contact(L"op1@srv", static_cast<int>(TUserStatus::usOnline)));
    k.State(3);
    step();
    // The chat text carries its own marker and the password, so a leak of the message is caught by
    // either search.
    k.Event(event_id::OnIncomingChatMessage, {L"op1@srv", L"Op One", L"chat-secret-9 S3cret-Pass"});
    step();
    // Places the call: op1 is online in the address book and the control is in state Normal.
    // States 4 and 5 after it turn the call into an answered one.
    k.kiosk.imgCallOrRejectClick();
    step();
    k.State(4);
    step();
    k.State(5);
    step();
    k.Event(event_id::OnXLoginError, {std::int64_t{3}});
    // Compares the two configurations but returns only the names of the settings that differ, so
    // the password's change can be logged without its value.
    const std::wstring names = ChangedSettingNames(KioskFixture::DefaultConfig(), c);
    EXPECT_EQ(names, L"Password, Call to type, Call to, Write log");
    r.events.OnLogLine(L"Settings changed: " + names);
    EXPECT_TRUE(k.logFile.appended.empty()) << "the session log is off";

    std::set<std::uint32_t> seen;
    for (const EventRecord& e : r.sink.events) {
        seen.insert(e.id);
        for (const std::wstring& s : e.strings) {
            EXPECT_EQ(s.find(L"S3cret-Pass"), std::wstring::npos) << e.id << ": " << ::testing::PrintToString(s);
            EXPECT_EQ(s.find(L"chat-secret-9"), std::wstring::npos) << e.id;
        }
    }
    // The exact set keeps the searches above from passing on nothing: if no event came, or a kind
    // expected here were missing, the loop would have had nothing to find.
    EXPECT_EQ(seen, (std::set<std::uint32_t>{id::Connected, id::LoggedIn, id::CallPlaced, id::CallAnswered,
                                             id::LoginFailed, id::ErrorShown, id::SettingsStored}));
}

TEST(EventSettings, OnByDefaultOffByTheValueOrThePolicy) {
    // An empty optional means that the value does not exist. A policy wins in both directions,
    // over an own 1 as over an own 0, and any number but 0 counts as on.
    const struct {
        const char* name;
        std::optional<std::uint32_t> own, policy;
        bool wanted;
    } rows[] = {{"default", {}, {}, true},      {"off", 0u, {}, false},        {"on", 1u, {}, true},
                {"policy off", 1u, 0u, false}, {"policy on", 0u, 1u, true}, {"any other number", 7u, {}, true}};
    for (const auto& row : rows) {
        MemoryRegistry reg;
        // Without this the registry fake opens no key, and the row's own value would never be
        // read.
        reg.exists = true;
        MachinePolicies store;
        if (row.own) reg.values[L"Event Log"] = DwordValue(*row.own);
        if (row.policy) store.machine[L"Event Log"] = DwordValue(*row.policy);
        EXPECT_EQ(EventLogWanted(reg, &store), row.wanted) << row.name;
        // Without a policy store the own value decides alone: the "policy on" row, wanted above,
        // is off here because its own value is 0.
        EXPECT_EQ(EventLogWanted(reg, nullptr), row.own.value_or(1) != 0) << row.name;
    }
}

// The numbers are public: the table, the message table compiled into the kiosk and the guide's
// table must name the same events, with as many inserted strings as the texts use.
TEST(EventTable, AgreesWithTheMessageTableAndTheGuide) {
    std::set<std::uint32_t> ids;
    // `insert` returns false in `second` for a number already in the set, which names the
    // duplicate at once.
    for (const EventDef& e : EventTable()) EXPECT_TRUE(ids.insert(e.id).second) << "twice: " << e.id;

    std::ifstream mc(KIOSK_SOURCE_DIR "/win32/eventlog/messages.mc");
    ASSERT_TRUE(mc) << "messages.mc";
    std::stringstream text;
    text << mc.rdbuf();
    // MessageId=N, SymbolicName=S, then the text up to the line with a lone dot.
    const std::regex message(R"(MessageId=(\d+)\s+SymbolicName=(\w+)\s+Language=English\s*\n([\s\S]*?)\n\.\s*\n)");
    // Event number to its symbol and the highest insertion number its text uses.
    std::map<std::uint32_t, std::pair<std::string, int>> messages;
    // Kept in a named string because the regex iterators and their matches point into it;
    // iterating over a temporary would leave them dangling.
    const std::string all = text.str();
    for (std::sregex_iterator it(all.begin(), all.end(), message), end; it != end; ++it) {
        // The highest number, not the count, since a text may use an insertion twice or out of
        // order: "%2 ... %1 ... %3" gives 3. A text without insertions stays at 0.
        int highest = 0;
        const std::string body = (*it)[3];
        const std::regex insert(R"(%(\d+))");
        for (std::sregex_iterator i(body.begin(), body.end(), insert); i != end; ++i)
            highest = std::max(highest, std::stoi((*i)[1]));
        messages[static_cast<std::uint32_t>(std::stoul((*it)[1]))] = {(*it)[2], highest};
    }
    // Together with the lookup of each table entry below, equal sizes rule out a message that has
    // no table entry. A message the pattern cannot read is missing from the map and shows up here
    // too.
    EXPECT_EQ(messages.size(), EventTable().size());

    std::ifstream guideFile(KIOSK_SOURCE_DIR "/docs/monitoring.md");
    ASSERT_TRUE(guideFile) << "docs/monitoring.md";
    std::stringstream guide;
    guide << guideFile.rdbuf();
    for (const EventDef& e : EventTable()) {
        SCOPED_TRACE(e.id);
        // Must stop the test before `messages[e.id]` below, which would insert an empty entry for
        // a missing number.
        ASSERT_TRUE(messages.contains(e.id));
        std::string symbol;
        // Narrows character by character, which is right for ASCII symbols only.
        for (const wchar_t* p = e.symbol; *p; ++p) symbol += static_cast<char>(*p);
        EXPECT_EQ(messages[e.id].first, symbol);
        // For event 1011 with its two strings, the text must reach %3.
        EXPECT_EQ(messages[e.id].second, e.strings + 1); // the burst note is the last insertion
        // The bars and spaces are part of the search, so a number is found only as a whole table
        // cell and not inside a longer one or in running text.
        EXPECT_NE(guide.str().find("| " + std::to_string(e.id) + " |"), std::string::npos) << "not in the guide's table";
    }
}
