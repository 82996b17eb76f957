// The simulated service's state machine and timing, on a hand-driven clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/kiosk_error.h"
#include "scenario.h"
#include "service.h"
#include "util.h"

namespace kiosk::sim {
namespace {

using nlohmann::json;

// Builds the expected event for comparison with ==, so both arguments have to be plain ints held
// in the same order the service raises them: old state, then new state.
SimEvent StateChange(int from, int to) { return {ev::OnXChangeState, {from, to}}; }

// Parses one event argument as JSON. The argument has to hold a wide string: std::get throws on
// another type and at() throws on a missing index, so a wrongly shaped event fails the test.
json Payload(const SimEvent& e, size_t index = 0) {
    return json::parse(ToUtf8(std::get<std::wstring>(e.args.at(index))));
}

// Runs the service on a clock that moves only when a test calls Advance, so delays are checked to
// the millisecond without waiting. Make has to come first, since service_ is null until then;
// raised events collect in raised_ until Take empties it.
class ServiceTest : public testing::Test {
protected:
    void Make(Scenario scenario = BuiltInScenario()) {
        // The lambda reads now_ through this on each call, so the service follows the clock as
        // Advance moves it. A second Make replaces the service but leaves the clock and raised_ as
        // they are.
        service_ = std::make_unique<SimService>(std::move(scenario), [this] { return now_; });
    }

    // Moves the clock forward, raising each queued event at its due time.
    void Advance(std::uint64_t ms) {
        // Fixed before the loop, because the loop itself moves now_.
        const std::uint64_t target = now_ + ms;
        // NextDue is asked again after each run, so an event queued while another is handled is
        // still raised if it falls within the target. From 5000, Advance(1000) with an event due
        // at 5400 runs it at 5400 and then ends at 6000.
        for (auto due = service_->NextDue(); due && *due <= target; due = service_->NextDue()) {
            // max keeps the clock from stepping back when the due time has already passed.
            now_ = std::max(now_, *due);
            service_->RunDue([this](const SimEvent& e) { raised_.push_back(e); });
        }
        now_ = target;
    }

    // Hands over the events since the last Take and leaves the list empty, so each check sees only
    // what its own step raised.
    std::vector<SimEvent> Take() { return std::exchange(raised_, {}); }

    // Connects and logs in, waiting out each delay in turn, then drops the events so that a test
    // starts with an empty list. It returns void because ASSERT_EQ leaves the function with a bare
    // return.
    void LogIn() {
        service_->ConnectToServer(L"");
        Advance(service_->GetScenario().timings.connectDelay);
        service_->Login(L"kiosk7", L"kiosk7-secret");
        Advance(service_->GetScenario().timings.loginDelay);
        ASSERT_EQ(service_->State(), state::Normal);
        Take();
    }

    std::uint64_t now_ = 5000;
    std::vector<SimEvent> raised_;
    std::unique_ptr<SimService> service_;
};

// One call and its outcome. outcomeAfter counts milliseconds from Call and has to be at least 1:
// the test subtracts 1 from it, and an unsigned 0 would wrap round.
struct CallCase {
    const wchar_t* peer;
    std::uint32_t outcomeAfter;
    int outcomeEvent;
    const char* reason; // for a rejection
    int finalState;
};

class CallOutcome : public ServiceTest, public testing::WithParamInterface<CallCase> {};

TEST_P(CallOutcome, RingsThenAnswersOrRejectsAtTheScenarioTime) {
    const CallCase& c = GetParam();
    Make();
    LogIn();
    service_->Call(c.peer);
    // Moves no time, but raises what is already due: the change to Wait comes at once, not after
    // the ring.
    Advance(0);
    EXPECT_EQ(Take(), std::vector<SimEvent>{StateChange(state::Normal, state::Wait)});
    // Stops one millisecond short of the outcome, at 999 for op1, to prove that nothing comes
    // early; the next step of 1 lands on it exactly.
    Advance(c.outcomeAfter - 1);
    EXPECT_TRUE(Take().empty());
    Advance(1);
    const auto events = Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dispid, c.outcomeEvent);
    const json payload = Payload(events[0]);
    EXPECT_EQ(payload["peerId"], ToUtf8(service_->Qualify(c.peer)));
    if (c.reason) {
        EXPECT_EQ(payload["reason"], c.reason);
    }
    EXPECT_EQ(events[1], StateChange(state::Wait, c.finalState));
    // Checks both directions at once: the peer is cleared after a rejection and kept during a
    // conference.
    EXPECT_EQ(service_->Peer().empty(), c.finalState == state::Normal);
}

// The times come from the built-in scenario, so a change to its timings or contacts has to be
// matched here. op2 and ghost are both refused after 500 ms and differ only in the reason, offline
// against unknown.
INSTANTIATE_TEST_SUITE_P(
    Peers, CallOutcome,
    testing::Values(CallCase{L"op1", 1000, ev::OnConferenceCreated, nullptr, state::Conference},
                    CallCase{L"manager@demo.veltrane.test", 2000, ev::OnConferenceCreated, nullptr,
                             state::Conference},
                    CallCase{L"op3", 10000, ev::OnRejectReceived, "noAnswer", state::Normal},
                    CallCase{L"op2", 500, ev::OnRejectReceived, "offline", state::Normal},
                    CallCase{L"ghost", 500, ev::OnRejectReceived, "unknown", state::Normal}));

TEST_F(ServiceTest, HangUpWhileRingingCancelsTheAnswer) {
    Make();
    LogIn();
    service_->Call(L"op1");
    Advance(400);
    service_->HangUp();
    // Runs well past 1000 ms, when op1 would have answered, so a leftover answer would show up as
    // an extra event.
    Advance(5000);
    EXPECT_EQ(Take(), (std::vector<SimEvent>{StateChange(state::Normal, state::Wait),
                                             StateChange(state::Wait, state::Normal)}));
    EXPECT_EQ(service_->State(), state::Normal);
    EXPECT_TRUE(service_->Peer().empty());
}

// The service is connected but not logged in here. The ignored call raises no event and leaves its
// explanation in the note instead.
TEST_F(ServiceTest, CallOutsideTheIdleStateIsIgnored) {
    Make();
    service_->ConnectToServer(L"");
    Advance(1000);
    Take();
    service_->Call(L"op1");
    Advance(5000);
    EXPECT_TRUE(Take().empty());
    EXPECT_NE(service_->TakeNote(), L"");
}

TEST_F(ServiceTest, AcceptJoinsTheInviterOfTheRaisedInvitation) {
    Make();
    LogIn();
    service_->Accept();
    EXPECT_EQ(service_->TakeNote(), L"no pending invitation");
    service_->ApplyInbox(R"({"dispid": 18, "args": [{"peerId": "op3"}]})");
    // The invitation is raised before Accept is called; it arrives alone, without a state change.
    Advance(0);
    ASSERT_EQ(Take().size(), 1u);
    service_->Accept();
    Advance(service_->GetScenario().timings.reactionDelay);
    const auto events = Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].dispid, ev::OnConferenceCreated);
    // The invitation said only "op3", so this shows that the inviter's id is qualified with the
    // server name.
    EXPECT_EQ(Payload(events[0])["peerId"], "op3@demo.veltrane.test");
    // Accepting goes straight from Normal to Conference, without the Wait state an outgoing call
    // passes through.
    EXPECT_EQ(events[1], StateChange(state::Normal, state::Conference));
}

struct LoginCase {
    const wchar_t* server;
    const wchar_t* user;
    const wchar_t* password;
    const char* peerId; // nullptr: refused
};

class LoginOutcome : public ServiceTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOutcome, QualifiesTheUserOrRefusesWithCode3) {
    const LoginCase& c = GetParam();
    Make();
    service_->ConnectToServer(c.server);
    Advance(1000);
    Take();
    service_->Login(c.user, c.password);
    Advance(service_->GetScenario().timings.loginDelay);
    const auto events = Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], StateChange(state::Connect, state::Login));
    if (c.peerId) {
        EXPECT_EQ(events[1].dispid, ev::OnLogin);
        EXPECT_EQ(Payload(events[1])["peerId"], c.peerId);
        EXPECT_EQ(events[2], StateChange(state::Login, state::Normal));
        EXPECT_EQ(ToUtf8(service_->Account()), c.peerId);
    } else {
        EXPECT_EQ(events[1], (SimEvent{ev::OnXLoginError, {3}}));
        // A refused login falls back to Connect rather than None, so the connection itself
        // survives.
        EXPECT_EQ(events[2], StateChange(state::Login, state::Connect));
        EXPECT_TRUE(service_->Account().empty());
    }
}

// The port is left out of the qualified id. The user name matches in either case and keeps the
// spelling typed, as in "Kiosk7", while the password has to match exactly. A user qualified with
// another server is refused.
INSTANTIATE_TEST_SUITE_P(
    Users, LoginOutcome,
    testing::Values(
        LoginCase{L"", L"kiosk7", L"kiosk7-secret", "kiosk7@demo.veltrane.test"},
        LoginCase{L"demo.veltrane.test:4307", L"kiosk7", L"kiosk7-secret",
                  "kiosk7@demo.veltrane.test"},
        LoginCase{L"", L"Kiosk7@demo.veltrane.test", L"kiosk7-secret", "Kiosk7@demo.veltrane.test"},
        LoginCase{L"", L"kiosk7", L"KIOSK7-SECRET", nullptr},
        LoginCase{L"", L"kiosk8", L"kiosk7-secret", nullptr},
        LoginCase{L"", L"kiosk7@elsewhere.test", L"kiosk7-secret", nullptr}));

TEST_F(ServiceTest, UnreachableServerReportsAnErrorAndFallsBackToNone) {
    Scenario s = BuiltInScenario();
    s.unreachable = true;
    Make(s);
    service_->ConnectToServer(L"far.example");
    Advance(s.timings.connectDelay);
    const auto events = Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], StateChange(state::None, state::Connect));
    EXPECT_EQ(events[1].dispid, ev::OnXError);
    // Argument 1 is the message text, which has to name the server that was asked for.
    EXPECT_NE(std::get<std::wstring>(events[1].args.at(1)).find(L"far.example"), std::wstring::npos);
    EXPECT_EQ(events[2], StateChange(state::Connect, state::None));
}

TEST_F(ServiceTest, DisconnectEndsTheConferenceThenTheConnection) {
    Make();
    LogIn();
    service_->Call(L"op1");
    Advance(1000);
    Take();
    service_->ApplyInbox(R"({"command": "disconnect"})");
    Advance(0);
    const auto events = Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].dispid, ev::OnConferenceDeleted);
    EXPECT_EQ(events[1].dispid, ev::OnServerDisconnected);
    EXPECT_EQ(Payload(events[1])["server"], "demo.veltrane.test");
    // One change goes directly from Conference to None, after both the conference and the
    // connection have been reported as ended.
    EXPECT_EQ(events[2], StateChange(state::Conference, state::None));
    EXPECT_TRUE(service_->Account().empty());
}

TEST_F(ServiceTest, SetStatusChangesTheAddressBook) {
    Make();
    LogIn();
    service_->ApplyInbox(R"({"command": "setStatus", "peerId": "op2@demo.veltrane.test", "status": 1})");
    Advance(0);
    const auto events = Take();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].dispid, ev::OnAbookUpdate);
    // Starts at a value the test does not expect, so a missing op2 entry fails the check below.
    int op2Status = -1;
    // Kept in a named variable because the loop refers into it; looping over a member of a
    // temporary could leave that reference dangling.
    const json abook = Payload(events[0]);
    for (const auto& entry : abook["abook"])
        if (entry["peerId"] == "op2@demo.veltrane.test") op2Status = entry["status"];
    EXPECT_EQ(op2Status, 1);
    // op2 rejects calls in the unchanged scenario, so reaching Conference proves that the new
    // status also steers calls, not just the address book.
    service_->Call(L"op2");
    Advance(5000);
    EXPECT_EQ(Take().back(), StateChange(state::Wait, state::Conference));
}

struct InboxCase {
    const char* text;
    SimEvent expected;
};

class InboxItem : public ServiceTest, public testing::WithParamInterface<InboxCase> {};

// Runs on a fresh service without connecting or logging in: inbox items are raised in that state
// too.
TEST_P(InboxItem, RaisesTheEventWithTypedArguments) {
    Make();
    service_->ApplyInbox(GetParam().text);
    Advance(0);
    EXPECT_EQ(Take(), std::vector<SimEvent>{GetParam().expected});
}

// Event names match in any case. Argument types follow the event, not the size of the number: the
// chat time is 64-bit unsigned even when it is 0. An object becomes compact JSON text, and the
// unlisted dispid 777 passes with its bool intact. setState reports the move from the fresh
// service's state 0 to 7.
INSTANTIATE_TEST_SUITE_P(
    Items, InboxItem,
    testing::Values(
        InboxCase{R"({"event": "OnIncomingChatMessage", "args": ["op1@srv", "Operator 1", "Hi", 1700000000123]})",
                  {83, {L"op1@srv", L"Operator 1", L"Hi", std::uint64_t{1700000000123}}}},
        InboxCase{R"({"event": "onincominggroupchatmessage", "args": ["g", "G", "x", 0]})",
                  {84, {L"g", L"G", L"x", std::uint64_t{0}}}},
        InboxCase{R"({"event": "OnXLoginError", "args": [4]})", {55, {4}}},
        InboxCase{R"({"event": "OnXError", "args": [-7, "bad"]})", {53, {-7, L"bad"}}},
        InboxCase{R"({"dispid": 18, "args": [{"peerId": "op1@srv"}]})",
                  {18, {L"{\"peerId\":\"op1@srv\"}"}}},
        InboxCase{R"({"dispid": 777, "args": [true]})", {777, {true}}},
        InboxCase{R"({"command": "setState", "state": 7})", {3, {0, 7}}}));

TEST_F(ServiceTest, MalformedInboxItemsAreRefusedWithoutEffect) {
    // Besides bad JSON and wrong types, these cover an event given together with a dispid, an
    // unknown key, and numbers out of range: 4294967296 does not fit a 32-bit int, and -1 does not
    // fit the unsigned chat time.
    const char* const items[] = {
        "not json",
        "[1, 2]",
        R"({})",
        R"({"event": "OnNoSuchThing"})",
        R"({"event": "OnXLogin", "dispid": 54})",
        R"({"event": "OnXLogin", "when": 5})",
        R"({"dispid": 0})",
        R"({"dispid": "18"})",
        R"({"event": "OnXError", "args": [1.5, "x"]})",
        R"({"event": "OnXError", "args": [null, "x"]})",
        R"({"event": "OnXError", "args": [4294967296, "x"]})",
        R"({"event": "OnIncomingChatMessage", "args": ["a", "b", "c", -1]})",
        R"({"event": "OnXError", "args": "x"})",
        R"({"command": "setState"})",
        R"({"command": "setStatus", "peerId": "op1"})",
        R"({"command": "fly"})",
    };
    for (const char* item : items) {
        // A new service for each item, so an event left queued by one cannot affect the check on
        // the next.
        Make();
        EXPECT_THROW(service_->ApplyInbox(item), KioskError) << item;
        // A refused item has to throw before anything is queued.
        EXPECT_FALSE(service_->NextDue().has_value()) << item;
    }
}

struct DeviceCase {
    const wchar_t* name;
    const wchar_t* selected; // nullptr: refused
};

TEST_F(ServiceTest, DevicesSelectListedNamesOnly) {
    // The order matters: the refused name comes after a real selection, so the test can tell
    // "kept" from "cleared". An empty name clears the selection, and a match in another case
    // stores the listed spelling.
    const DeviceCase cases[] = {
        {L"sim camera rear", L"Sim Camera Rear"},
        {L"", L""},
        {L"Sim Camera Front", L"Sim Camera Front"},
        {L"Webcam 9000", nullptr},
    };
    Make();
    EXPECT_EQ(service_->DeviceListText(Device::Camera), L"Sim Camera Front\r\nSim Camera Rear");
    for (const auto& c : cases) {
        const std::wstring before = service_->SelectedDevice(Device::Camera);
        if (c.selected) {
            service_->SelectDevice(Device::Camera, c.name);
            EXPECT_EQ(service_->SelectedDevice(Device::Camera), c.selected);
        } else {
            EXPECT_THROW(service_->SelectDevice(Device::Camera, c.name), KioskError);
            EXPECT_EQ(service_->SelectedDevice(Device::Camera), before);
        }
    }
}

// The shipped file and the built-in scenario have to be changed together, since any difference in
// a compared field fails here.
TEST(Scenario, ShippedDefaultFileMatchesTheBuiltInScenario) {
    const Scenario parsed = ParseScenario(ReadFileBytes(ToWindowsPath(FromUtf8(SIM_DEFAULT_SCENARIO))));
    EXPECT_EQ(parsed, BuiltInScenario());
}

// Fields that are not given keep their built-in values, but a given list replaces the old one, so
// speakers ends up empty. Method names are stored in lower case, whatever case the file uses.
TEST(Scenario, FieldsOverlayTheBuiltInScenario) {
    const Scenario s = ParseScenario(
        R"({"fail": {"Call": "Line down", "getAbook": "No book"}, "failTimes": {"GetAbook": 2},)"
        R"( "timings": {"answerDelay": 5}, "devices": {"speakers": []}})");
    Scenario expected = BuiltInScenario();
    expected.fail[L"call"] = L"Line down";
    expected.fail[L"getabook"] = L"No book";
    expected.failTimes[L"getabook"] = 2;
    expected.timings.answerDelay = 5;
    expected.speakers = {};
    EXPECT_EQ(s, expected);
}

TEST(Scenario, ErrorsNameTheOffendingField) {
    // Each pair holds a scenario and the text its error message must contain. A failTimes entry
    // needs a matching fail entry and a number above zero, so a missing partner, 0 and the string
    // "2" are all refused.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"{\"timings\": {\"ringTimout\": 5}}", L"timings.ringTimout"},
        {"{\"timings\": {\"answerDelay\": -1}}", L"timings.answerDelay"},
        {"{\"contacts\": [{\"peerDn\": \"x\"}]}", L"contacts[].peerId"},
        {"{\"devices\": {\"camera\": \"Nope\"}}", L"devices.camera"},
        {"{\"server\": 5}", L"\"server\""},
        {"{\"account\": {}, \"accounts\": []}", L"accounts"},
        {"{\"startfail\": true}", L"startfail"},
        {"{\"failTimes\": {\"getAbook\": 2}}", L"failTimes.getAbook"},
        {"{\"fail\": {\"getAbook\": \"x\"}, \"failTimes\": {\"getAbook\": 0}}", L"failTimes.getAbook"},
        {"{\"fail\": {\"getAbook\": \"x\"}, \"failTimes\": {\"getAbook\": \"2\"}}", L"failTimes.getAbook"},
        {"{\"server\": ", L"not valid JSON"},
    };
    for (const auto& [text, field] : cases) {
        try {
            ParseScenario(text);
            // Reached only when parsing succeeds, which is itself the failure.
            ADD_FAILURE() << text;
        } catch (const KioskError& e) {
            EXPECT_NE(e.message().find(field), std::wstring::npos) << ToUtf8(e.message());
        }
    }
}

// Only a path that starts with a slash gets the Z: drive and backslashes. Drive paths, relative
// paths and the empty path come back unchanged, forward slashes included.
TEST(Paths, UnixPathsMapToTheWineRootDrive) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/tmp/a b/x.json", L"Z:\\tmp\\a b\\x.json"},
        {L"C:\\data\\x.json", L"C:\\data\\x.json"},
        {L"relative/x", L"relative/x"},
        {L"", L""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ToWindowsPath(in), out);
}

} // namespace
} // namespace kiosk::sim
