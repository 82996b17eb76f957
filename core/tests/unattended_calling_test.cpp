// UnattendedCalling on its own, with a fake hub: what it does at each of its timers, and when it
// arms them. The scenarios through the whole kiosk are in unattended_test.cpp.
#include <gtest/gtest.h>

#include "fakes.h"
#include "kiosk/unattended.h"

using namespace kiosk;
using namespace kiosk::test;
using Lines = std::vector<std::wstring>;

namespace {

// The hub as UnattendedCalling sees it: a call state the test sets, notices collected, bare names
// completed with "@srv".
struct FakeHost : IUnattendedHost {
    // Kept as a reference, so the control must outlive this host; Rig declares it first for that
    // reason.
    FakeControl& control;
    TCallState state = TCallState::csNormal;
    Lines notices;
    explicit FakeHost(FakeControl& c) : control(c) {}
    IConferencingControl& Control() override { return control; }
    TCallState CallState() const override { return state; }
    void SendWarningMsg(const std::wstring& message) override { notices.push_back(message); }
    int nobodyAnswered = 0;
    void NobodyAnswered() override { ++nobodyAnswered; }
    std::wstring CorrectUserID(const std::wstring& id) const override {
        return id.find(L'@') == std::wstring::npos ? id + L"@srv" : id;
    }
};

// One UnattendedCalling with all it works on. Members are built from top to bottom, and calling is
// given the ones above it, so it has to stay last. Tests change config and ext after construction
// and calling follows the change, so these must live as long as it does.
struct Rig {
    Recorder rec;
    FakeControl control{rec};
    FakeHost host{control};
    MemoryLogFile file;
    FixedClock clock;
    SessionLog log{file, clock};
    ScriptedRandom random;
    TMarkupConfig config = KioskFixture::DefaultConfig();
    TExtendedConfig ext;
    TUserCache users;
    FakeTimers timers;
    UnattendedCalling calling{UnattendedCalling::Deps{host, log, random, config, ext, users}};

    // The starting point for the tests: a list of three users, a ring limit of 10 s and five
    // attempts. The list holds bare names while the address book has them with "@srv", so they
    // match only after CorrectUserID has completed them. A test that needs another rule changes
    // config before it calls CallPlaced.
    explicit Rig(bool withTimers = true) {
        log.SetEnabled(true);
        config.bContinueCalling = true;
        config.iCallToType = ctUsersList;
        config.sCallTo = L"a,b,c";
        config.iInviteDuration = 10;
        config.iAttemptsCnt = 5;
        users.Update(L"{\"event\": \"onAbookUpdate\", \"abook\": [" + Contact(L"a@srv", 1) + L"," +
                     Contact(L"b@srv", 1) + L"," + Contact(L"c@srv", 1) + L"]}");
        // A timer that falls due in Advance comes back through OnTimer, as WM_TIMER would in the
        // running program. The lambda keeps this, so a Rig must not be copied or moved. With
        // withTimers false SetTimers is left out, and nothing can be armed.
        timers.fire = [this](int id) { calling.OnTimer(id); };
        if (withTimers) calling.SetTimers(&timers);
    }
    Lines Messages() const { return file.Messages(); }
};

} // namespace

TEST(UnattendedCalling, AnswersOnlyItsOwnTimersAndAStaleOneDoesNothing) {
    Rig r;
    // The result says whether the id belongs to this class, not whether anything was done: all
    // four are claimed although none of them is waiting.
    for (int id : {kTimerCallSequence, kTimerReconnect, kTimerAbook, kTimerNotReady}) EXPECT_TRUE(r.calling.OnTimer(id)) << id;
    for (int id : {0, 5, -1, 1000}) EXPECT_FALSE(r.calling.OnTimer(id)) << id;
    // Nothing was waiting: a late WM_TIMER of a stopped timer neither calls nor logs nor re-arms.
    EXPECT_TRUE(r.rec.calls.empty());
    EXPECT_TRUE(r.file.appended.empty());
    EXPECT_TRUE(r.timers.started.empty());
}

TEST(UnattendedCalling, CallingOnBeginsOnlyWithTimersAndAListOrAddressBookRule) {
    const struct {
        const char* what;
        bool timers, continueCalling;
        TCallToType rule;
        bool callingOn;
    } rows[] = {
        {"list rule", true, true, ctUsersList, true},
        {"address-book rule", true, true, ctAB, true},
        {"one user is never called on", true, true, ctUser, false},
        {"switched off", true, false, ctUsersList, false},
        {"no timers", false, true, ctUsersList, false},
    };
    // The timer count is checked along with CallingOn, because a sequence without its timer would
    // never move on, and a timer without a sequence would fire for nothing.
    for (const auto& row : rows) {
        Rig r(row.timers);
        r.config.bContinueCalling = row.continueCalling;
        r.config.iCallToType = row.rule;
        r.calling.CallPlaced(L"a@srv");
        EXPECT_EQ(r.calling.CallingOn(), row.callingOn) << row.what;
        EXPECT_EQ(r.timers.due.count(kTimerCallSequence), row.callingOn ? 1u : 0u) << row.what;
        if (row.callingOn) {
            // The limit of 10 s is armed as 10000 ms, and the call already placed counts as
            // attempt 1.
            EXPECT_EQ(r.timers.started, (std::vector<std::int64_t>{10000})) << row.what;
            EXPECT_EQ(r.Messages(), (Lines{L"Continue calling: attempt 1 of 5, ring limit 10 s"})) << row.what;
        }
    }
}

// What the ring limit does depends on the state the hub is in when it passes. A sequence can
// begin outside csNormal: the automatic call of "-call" is placed in whatever state the first
// address book finds.
TEST(UnattendedCalling, RingLimitByCallState) {
    // In csWait the call is still ringing, so it is hung up and the next one has to wait. In
    // csNormal no call is left, so the next user, b, is called at once as attempt 2. In the other
    // states listed the sequence ends without touching the call.
    const struct {
        TCallState state;
        Lines calls;
        bool callingOn;
        const wchar_t* last; // the last log line
    } rows[] = {
        {TCallState::csWait, {L"hangUp()"}, true, L"Continue calling: no answer within 10 s, hanging up"},
        {TCallState::csNormal, {L"call(b@srv)"}, true, L"Continue calling: attempt 2 of 5, ring limit 10 s"},
        {TCallState::csNone, {}, false, L"Continue calling: ended, the kiosk is no longer calling"},
        {TCallState::csConnect, {}, false, L"Continue calling: ended, the kiosk is no longer calling"},
        {TCallState::csLogin, {}, false, L"Continue calling: ended, the kiosk is no longer calling"},
        {TCallState::csConference, {}, false, L"Continue calling: ended, the kiosk is no longer calling"},
        {TCallState::csClose, {}, false, L"Continue calling: ended, the kiosk is no longer calling"},
    };
    for (const auto& row : rows) {
        Rig r;
        r.calling.CallPlaced(L"a@srv");
        // The state changes after CallPlaced, so each row begins the same sequence and differs
        // just in what the timer finds 10 s later.
        r.host.state = row.state;
        r.timers.Advance(10000);
        EXPECT_EQ(r.rec.calls, row.calls) << static_cast<int>(row.state);
        EXPECT_EQ(r.calling.CallingOn(), row.callingOn) << static_cast<int>(row.state);
        EXPECT_EQ(r.Messages().back(), row.last) << static_cast<int>(row.state);
        // Calling on that goes on has its one timer armed; calling on that ended has none.
        EXPECT_EQ(r.timers.due.count(kTimerCallSequence), row.callingOn ? 1u : 0u) << static_cast<int>(row.state);
    }
}

TEST(UnattendedCalling, AfterHangingUpTheNextCallWaitsForNormalAndGivesUpAfterFifteenSeconds) {
    Rig r;
    r.calling.CallPlaced(L"a@srv");
    r.host.state = TCallState::csWait;
    r.timers.Advance(10000);
    // Hanging up replaces the ring limit with a wait of 15 s for the call to end.
    EXPECT_EQ(r.timers.started.back(), 15000);
    r.calling.CallStateChanged(TCallState::csWait); // still ringing after the hang-up: waits on
    EXPECT_TRUE(r.calling.CallingOn());
    // 14999 ms and then 1 ms more pin the limit to exactly 15000 ms after the hang-up. As csNormal
    // never came, no second call was placed.
    r.timers.Advance(14999);
    EXPECT_TRUE(r.calling.CallingOn());
    r.timers.Advance(1);
    EXPECT_FALSE(r.calling.CallingOn());
    EXPECT_EQ(r.Messages().back(), L"Continue calling: ended, the call did not end after hanging up");
    EXPECT_EQ(r.rec.calls, (Lines{L"hangUp()"}));
    EXPECT_TRUE(r.timers.due.empty());
}

TEST(UnattendedCalling, AFailingNextCallEndsCallingOnBeforeTheErrorLeaves) {
    Rig r;
    r.calling.CallPlaced(L"a@srv");
    // Set after CallPlaced, so that the first call counts as placed and the call to b is the one
    // that fails.
    r.control.failing = L"call";
    EXPECT_THROW(r.calling.OnTimer(kTimerCallSequence), KioskError); // csNormal: the next one at once
    // The sequence is ended before the exception leaves OnTimer; otherwise whoever catches it
    // would be left with a timer that calls again.
    EXPECT_FALSE(r.calling.CallingOn());
    EXPECT_TRUE(r.timers.due.empty());
    // The notice for b has gone out although its call failed. There is none for a, because
    // CallPlaced merely takes over a call that was already made.
    EXPECT_EQ(r.host.notices, (Lines{L"\"kiosk7\" calling to \"b@srv\""}));
    EXPECT_EQ(r.Messages().back(), L"Continue calling: ended, the call failed");
    // Ended for good: later states and timers change nothing.
    r.calling.CallStateChanged(TCallState::csNormal);
    EXPECT_TRUE(r.calling.OnTimer(kTimerCallSequence));
    EXPECT_TRUE(r.rec.calls.empty());
}

TEST(UnattendedCalling, StopEndsOnlyARunningSequence) {
    Rig r;
    // With no sequence running there is nothing to end, so not even a log line is written. Callers
    // may therefore call Stop without asking CallingOn first.
    r.calling.Stop(L"-hangup");
    EXPECT_TRUE(r.file.appended.empty());
    r.calling.CallPlaced(L"a@srv");
    r.calling.Stop(L"-hangup");
    EXPECT_FALSE(r.calling.CallingOn());
    EXPECT_TRUE(r.timers.due.empty());
    EXPECT_EQ(r.Messages().back(), L"Continue calling: ended, -hangup");
}

TEST(UnattendedCalling, ReconnectIsArmedOnlyOnceTheKioskAskedToConnectAndHasStarted) {
    const struct {
        const char* what;
        std::uint32_t reconnectAfter;
        bool requested, started, timers;
        bool armed;
    } rows[] = {
        {"asked and started", 30, true, true, true, true},
        {"never asked to connect", 30, false, true, true, false},
        {"not started yet", 30, true, false, true, false},
        {"switched off", 0, true, true, true, false},
        {"no timers", 30, true, true, false, false},
    };
    for (const auto& row : rows) {
        Rig r(row.timers);
        // Each of the last four rows takes away one condition of the first, so a failure names the
        // condition that was ignored. An iReconnectAfter of 0 switches reconnecting off.
        r.ext.iReconnectAfter = row.reconnectAfter;
        if (row.requested) r.calling.ConnectRequested();
        if (row.started) r.calling.KioskStarted();
        EXPECT_EQ(r.timers.due.count(kTimerReconnect), row.armed ? 1u : 0u) << row.what;
        // Time passes in the unarmed rows too, which shows that no attempt is made there by some
        // other way. 30 s are 30000 ms.
        r.timers.Advance(30000);
        EXPECT_EQ(r.rec.calls, row.armed ? Lines{L"connectToServer(srv)"} : Lines{}) << row.what;
    }
}

TEST(UnattendedCalling, ReconnectStopsWhenConnectedAndLoggedInAndSaysSoOnlyAfterAnAttempt) {
    Rig r;
    r.ext.iReconnectAfter = 30;
    r.calling.ConnectRequested();
    // Connection and login are both there before KioskStarted, so the start finds nothing to
    // repair: no timer is armed and nothing is logged.
    r.calling.ServerConnected();
    r.calling.LoggedIn();
    r.calling.KioskStarted();
    EXPECT_EQ(r.timers.due.count(kTimerReconnect), 0u);
    EXPECT_EQ(r.Messages(), Lines{});
    // Losing the server arms the timer, and after 30 s the first attempt is made. Another is armed
    // behind it, in case this one leads nowhere; only the login takes it away, as a connection
    // alone is not enough.
    r.calling.ServerDisconnected();
    r.timers.Advance(30000);
    r.calling.ServerConnected(); // connected, not logged in: the next attempt stands
    EXPECT_EQ(r.timers.due.count(kTimerReconnect), 1u);
    r.calling.LoggedIn();
    EXPECT_EQ(r.timers.due.count(kTimerReconnect), 0u);
    // The first login above was silent because no attempt came before it; this one follows an
    // attempt and is therefore logged.
    EXPECT_EQ(r.Messages().back(), L"Reconnect: connected and logged in again");
}

TEST(UnattendedCalling, WithoutTimersNothingWaitsForTheAddressBook) {
    // Without timers a login cannot start a wait for the address book that would end by itself.
    // The whole round of login, address book, logout, second login and lost server must therefore
    // pass without a log line or a call to the control.
    Rig r(false);
    r.calling.LoggedIn();
    r.calling.AbookArrived();
    r.calling.LoggedOut();
    r.calling.LoggedIn();
    r.calling.ServerDisconnected();
    EXPECT_TRUE(r.file.appended.empty());
    EXPECT_TRUE(r.rec.calls.empty());
}
