// Calling on until someone answers, and reconnecting: scenarios over a fake clock.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

namespace {

// Drives a kiosk against a fake clock: Advance moves the time, due timers come back through
// OnTimer, and what the kiosk does is collected in rec. The constructor leaves it logged in, with
// an address book and in state 3, and clears the records last, so that expectations begin with the
// test's own script.
struct Kiosk : KioskFixture {
    FakeTimers timers;
    explicit Kiosk(const TMarkupConfig& c, const std::wstring& abook) : KioskFixture(c) {
        // The callback is in place before the timers are handed over and before Login, since later
        // events may start timers and a due one has to reach OnTimer. It captures this, so the
        // object must stay where it was built.
        timers.fire = [this](int id) { kiosk.OnTimer(id); };
        kiosk.SetTimers(&timers);
        Login(L"kiosk7@srv");
        Abook(abook);
        State(3);
        Clear();
    }
    // Steps: "click", "state N", "wait S" (seconds), "invite", "-hangup".
    void Play(const std::wstring& script) {
        std::wistringstream in(script);
        std::wstring step;
        while (std::getline(in, step, L';')) {
            // Splitting at the bare semicolon leaves the following blank in front of the next
            // step. Without the trim, " state 4" would miss the prefix tests below and be reported
            // as unknown.
            step = TrimControl(step);
            // rfind with start position 0 can match at the front alone, which makes it a prefix
            // test; the offsets 6 and 5 are the lengths of "state " and "wait ". Waits are written
            // in seconds while the clock counts milliseconds, so "wait 10" advances it by 10000.
            // An unknown step marks the test as failed, but the rest of the script still runs.
            if (step == L"click") kiosk.imgCallOrRejectClick();
            else if (step.rfind(L"state ", 0) == 0) State(std::stoi(step.substr(6)));
            else if (step.rfind(L"wait ", 0) == 0) timers.Advance(std::stoll(step.substr(5)) * 1000);
            else if (step == L"invite") Event(ev::OnInviteReceived, {L"{}"});
            else if (step == L"-hangup") kiosk.WMKioskHangUp();
            else ADD_FAILURE() << "unknown step";
        }
    }
    // The control calls that matter here: call, hangUp and accept.
    Lines Calls() const {
        // "call(" is matched as a prefix because the callee follows it, the other two as whole
        // texts. The recorded order is kept, so comparing the result with a list checks the number
        // and the order of calls too.
        Lines out;
        for (const auto& c : rec.calls)
            if (c.rfind(L"call(", 0) == 0 || c == L"hangUp()" || c == L"accept()") out.push_back(c);
        return out;
    }
    // Matches anywhere in a line, so a row can name just the telling part of a message and leave
    // out names and numbers.
    bool Logged(const std::wstring& part) const {
        for (const auto& m : Messages())
            if (m.find(part) != std::wstring::npos) return true;
        return false;
    }
};

// Status 1 is online. A user named in a call list but missing here, such as x in one of the rows,
// stands for someone who cannot be called.
const std::wstring kFourOnline = Contact(L"a@srv", 1) + L"," + Contact(L"b@srv", 1) + L"," +
                                 Contact(L"c@srv", 1) + L"," + Contact(L"d@srv", 1);

// One row holds the configuration, the script and the expected outcome. Users in callTo are given
// without a server, and the expected calls show it added: "a" is called as a@srv.
struct Scenario {
    const char* name;
    bool continueCalling;
    TCallToType rule;
    std::wstring callTo;
    // Rows may go below the working minimum: 0 still gives two calls.
    int attempts;
    // Ring limit in seconds as configured, not as applied. The row with 0 hangs up after 5 s, and
    // the row with 100 has not hung up at 29 s.
    int invite;
    std::wstring script;
    Lines calls;
    bool nobodyNotice;
    const wchar_t* endLog; // "Continue calling: ended, ..." or null for no such line
};

// Take the row where the second user answers: click calls a, and state 4 starts the ring limit of
// 10 s. The second state 4 after 9 s must not restart it, so one more second brings hangUp. The
// next call waits for state 3, which shows that the line is free, and only then is b called. State
// 5 is the answer, and the closing wait of 600 s proves that no timer is left to hang up or call
// c. Most rows end with such a long wait for the same reason.
const Scenario kScenarios[] = {
    {"off: one call, no ring limit", false, ctUsersList, L"a,b", 5, 10, L"click; state 4; wait 600",
     {L"call(a@srv)"}, false, nullptr},
    {"user rule is never called on", true, ctUser, L"a", 5, 10, L"click; state 4; wait 600", {L"call(a@srv)"}, false,
     nullptr},
    {"nobody answers the first, the second answers", true, ctUsersList, L"a, b, c", 5, 10,
     L"click; state 4; wait 9; state 4; wait 1; state 3; state 4; state 5; wait 600",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)"}, false, L"answered"},
    {"nobody left after the list", true, ctUsersList, L"a,b", 5, 10,
     L"click; state 4; wait 10; state 3; state 4; wait 10; state 3; wait 600",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)", L"hangUp()"}, true, L"nobody left to call"},
    {"attempts count limits the calls", true, ctUsersList, L"a,b,c,d", 2, 10,
     L"click; state 4; wait 10; state 3; state 4; wait 10; state 3",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)", L"hangUp()"}, true, L"2 calls made"},
    {"offline and tried users are skipped", true, ctUsersList, L"a, x, a, b", 5, 10,
     L"click; state 4; wait 10; state 3", {L"call(a@srv)", L"hangUp()", L"call(b@srv)"}, false, nullptr},
    {"a touch while it rings hangs up and ends it", true, ctUsersList, L"a,b", 5, 10,
     L"click; state 4; click; state 3; wait 600", {L"call(a@srv)", L"hangUp()"}, false, L"hung up by the visitor"},
    {"a relayed -hangup ends it", true, ctUsersList, L"a,b", 5, 10, L"click; state 4; -hangup; state 3; wait 600",
     {L"call(a@srv)", L"hangUp()"}, false, L"-hangup"},
    {"an incoming call ends it", true, ctUsersList, L"a,b", 5, 10, L"click; state 4; invite; state 5; wait 600",
     {L"call(a@srv)", L"accept()"}, false, L"incoming call"},
    {"the call ending by itself ends it", true, ctUsersList, L"a,b", 5, 10, L"click; state 4; state 3; wait 600",
     {L"call(a@srv)"}, false, L"the call ended"},
    {"losing the server ends it", true, ctUsersList, L"a,b", 5, 10, L"click; state 4; state 1; wait 600",
     {L"call(a@srv)"}, false, L"the call ended"},
    {"a call that never rang is followed at once", true, ctUsersList, L"a,b", 5, 10, L"click; wait 10",
     {L"call(a@srv)", L"call(b@srv)"}, false, nullptr},
    {"a hang-up that does not end the call stops it", true, ctUsersList, L"a,b", 5, 10, L"click; state 4; wait 10; wait 15",
     {L"call(a@srv)", L"hangUp()"}, false, L"the call did not end after hanging up"},
    {"invite duration is brought up to 5 s", true, ctUsersList, L"a,b", 5, 0, L"click; state 4; wait 5; state 3",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)"}, false, nullptr},
    {"invite duration is brought down to 30 s", true, ctUsersList, L"a,b", 5, 100, L"click; state 4; wait 29",
     {L"call(a@srv)"}, false, nullptr},
    {"attempts below 2 count as 2", true, ctUsersList, L"a,b,c", 0, 10,
     L"click; state 4; wait 10; state 3; state 4; wait 10; state 3",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)", L"hangUp()"}, true, L"2 calls made"},
};

class ContinueCalling : public ::testing::TestWithParam<Scenario> {};

} // namespace

// Runs one row from start to end. The configuration is filled in before the kiosk is built,
// because the constructor takes it and logs in straight away.
TEST_P(ContinueCalling, Scenario) {
    const Scenario& s = GetParam();
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.bContinueCalling = s.continueCalling;
    c.iCallToType = s.rule;
    c.sCallTo = s.callTo;
    c.iAttemptsCnt = s.attempts;
    c.iInviteDuration = s.invite;
    Kiosk k(c, kFourOnline);
    k.Play(s.script);
    // The whole list is compared, so a surplus call or a second hangUp fails the row just as a
    // missing one does.
    EXPECT_EQ(k.Calls(), s.calls);
    EXPECT_EQ(k.Logged(L"No available operators"), s.nobodyNotice);
    // Calling on that ends without an answer tells the visitor (idle: green, "Nobody is available").
    EXPECT_EQ(std::count(k.rec.calls.begin(), k.rec.calls.end(), L"pictures 2 4") > 0, s.nobodyNotice);
    // A row without an end text skips this check. One such row stops while b is still being
    // called, so its sequence has not ended yet.
    if (s.endLog) {
        EXPECT_TRUE(k.Logged(std::wstring(L"Continue calling: ended, ") + s.endLog));
    }
    // With the option off, not even a line about an attempt or a ring limit may appear, so the log
    // stays free of the feature altogether.
    if (!s.continueCalling) {
        EXPECT_FALSE(k.Logged(L"Continue calling"));
    }
}

// The third argument turns a row's text into a test name. Google Test accepts letters, digits and
// underscores there and demands that names within a suite differ, so two rows must not differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(Scenarios, ContinueCalling, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             // "off: one call, no ring limit" becomes
                             // "off__one_call__no_ring_limit": the colon and the blank after it
                             // give one underscore each. The cast to unsigned char is needed
                             // because isalnum is undefined for negative values, which a plain
                             // char may hold.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Follows two unanswered calls through the log and the manager's chat. The list holds two users
// and five attempts are allowed, so the sequence ends because nobody is left and not because of
// the count.
TEST(ContinueCallingNotices, EachAttemptIsLoggedAndNoticedToTheManagerLikeTheFirst) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.bContinueCalling = true;
    c.iCallToType = ctUsersList;
    c.sCallTo = L"a,b";
    c.iAttemptsCnt = 5;
    c.iInviteDuration = 10;
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Kiosk k(c, kFourOnline);
    k.Play(L"click; state 4; wait 10; state 3; state 4; wait 10; state 3");
    // The full log is compared, which fixes the order as well: the call line comes before its
    // attempt line, and the notice that no operators are available comes before the line that ends
    // the sequence.
    EXPECT_EQ(k.Messages(), (Lines{
                                L"\"kiosk7\" calling to \"a@srv\"",
                                L"Continue calling: attempt 1 of 5, ring limit 10 s",
                                L"OnXChangeState: prevState=0 (None), newState=4 (Wait)",
                                L"Continue calling: no answer within 10 s, hanging up",
                                L"OnXChangeState: prevState=0 (None), newState=3 (Normal)",
                                L"\"kiosk7\" calling to \"b@srv\"",
                                L"Continue calling: attempt 2 of 5, ring limit 10 s",
                                L"OnXChangeState: prevState=0 (None), newState=4 (Wait)",
                                L"Continue calling: no answer within 10 s, hanging up",
                                L"OnXChangeState: prevState=0 (None), newState=3 (Normal)",
                                L"\"kiosk7\" call to \"\": No available operators",
                                L"Continue calling: ended, nobody left to call",
                            }));
    // The manager gets the two call lines and the final notice. The "Continue calling" lines stay
    // in the log, and comparing the complete list would show one that slipped into the chat.
    Lines chats;
    for (const auto& call : k.rec.calls)
        if (call.rfind(L"sendMessage(", 0) == 0) chats.push_back(call);
    EXPECT_EQ(chats, (Lines{L"sendMessage(boss@srv,\"kiosk7\" calling to \"a@srv\")",
                            L"sendMessage(boss@srv,\"kiosk7\" calling to \"b@srv\")",
                            L"sendMessage(boss@srv,\"kiosk7\" call to \"\": No available operators)"}));
}

// With the random rule, a user who has been tried must drop out of the next draw. Ten attempts are
// allowed for three online contacts, so the limit plays no part in the ending.
TEST(ContinueCallingRandom, AnotherRandomOnlineContactNotYetTried) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.bContinueCalling = true;
    c.iCallToType = ctAB;
    c.iAttemptsCnt = 10;
    c.iInviteDuration = 10;
    // b is offline and sits between the others, so a draw that counted offline contacts would ask
    // for a wider range and pick someone else.
    Kiosk k(c, Contact(L"a@srv", 1) + L"," + Contact(L"b@srv", 0) + L"," + Contact(L"c@srv", 1) + L"," +
                   Contact(L"d@srv", 1));
    k.random.draws = {1, 1, 0}; // c of a, c, d; then d of a, d; then a
    k.Play(L"click; state 4; wait 10; state 3; state 4; wait 10; state 3; state 4; wait 10; state 3");
    EXPECT_EQ(k.Calls(), (Lines{L"call(c@srv)", L"hangUp()", L"call(d@srv)", L"hangUp()", L"call(a@srv)", L"hangUp()"}));
    // The ranges asked for are the candidates left: a, c, d, then a, d, then a. After the third
    // hang-up none is left, and the sequence ends without asking for a fourth number.
    EXPECT_EQ(k.random.asked, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(k.Logged(L"nobody left to call"));
}

// The first call works and the following one fails. Nobody has touched the screen for that second
// call, so the failure must go to the log and end the sequence without an error box.
TEST(ContinueCallingErrors, AFailingNextCallEndsTheSequenceAndIsLoggedWithoutABox) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.bContinueCalling = true;
    c.iCallToType = ctUsersList;
    c.sCallTo = L"a,b";
    c.iInviteDuration = 10;
    c.iAttemptsCnt = 5;
    Kiosk k(c, kFourOnline);
    k.Play(L"click; state 4");
    // Set after the first click, because a failure set earlier would hit the visitor's own call
    // and not the one made by the sequence.
    k.control.failing = L"call";
    // State 3 after the hang-up is what triggers the failing call; the long wait then gives any
    // leftover timer the chance to show itself.
    k.Play(L"wait 10; state 3; wait 600");
    EXPECT_TRUE(k.Logged(L"Continue calling: ended, the call failed"));
    EXPECT_TRUE(k.Logged(L"OnAppException: call failed"));
    EXPECT_FALSE(k.kiosk.CallingOn());
    for (const auto& call : k.rec.calls) EXPECT_EQ(call.find(L"error box"), std::wstring::npos);
}

// ---------------------------------------------------------------------------------------------

namespace {

using Starting = StartedKiosk;

} // namespace

// A setting of 0 turns reconnecting off. A disconnect followed by a whole day on the clock,
// 86,400,000 ms, must not bring a single connect request.
TEST(Reconnect, OffByDefault) {
    Starting k(0);
    EXPECT_EQ(k.kiosk.ExtendedConfig().iReconnectAfter, 0u);
    k.Event(ev::OnServerDisconnected, {L"{}"});
    k.timers.Advance(24LL * 3600 * 1000);
    EXPECT_TRUE(k.Connects().empty());
    // Only the "not ready" warning's timer, which does not depend on the setting.
    for (std::int64_t delay : k.timers.started) EXPECT_EQ(delay, kNotReadyWarningMs);
}

// Waits of 30, 60 and 120 s follow one another, so the attempts fall at 30, 90 and 210 s after the
// start. The message names the wait just past and not the total, hence 60 s for the second
// attempt.
TEST(Reconnect, AttemptsBackOffUntilConnectedAndLoggedIn) {
    Starting k(30);
    // Stopping one second short and then going one further pins the moment to exactly 30 s.
    k.timers.Advance(29 * 1000);
    EXPECT_TRUE(k.Connects().empty());
    k.timers.Advance(1000);
    EXPECT_EQ(k.Connects(), (Lines{L"connectToServer(srv)"}));
    EXPECT_EQ(k.Messages().back(), L"Reconnect: attempt 1, no server connection for 30 s: connectToServer(srv)");
    k.timers.Advance(60 * 1000);
    EXPECT_EQ(k.Connects().size(), 2u);
    EXPECT_EQ(k.Messages().back(), L"Reconnect: attempt 2, no server connection for 60 s: connectToServer(srv)");
    // Connected, but not yet logged in: the next attempt still stands.
    k.Event(ev::OnServerConnected, {L"{}"});
    // The doubling goes on across the connection, as being connected is not enough while the login
    // is missing. What changes is the reason given in the message.
    k.timers.Advance(120 * 1000);
    EXPECT_EQ(k.Connects().size(), 3u);
    EXPECT_NE(k.Messages().back().find(L"not logged in for 120 s"), std::wstring::npos);
    k.Login();
    k.State(3); // logged in, and the control says it is idle
    // An hour is far longer than the longest wait this setting can reach, so an attempt still
    // pending would show up here.
    k.timers.Advance(3600 * 1000);
    EXPECT_EQ(k.Connects().size(), 3u);
    // A later loss starts over at the first wait.
    k.Event(ev::OnServerDisconnected, {L"{}"});
    k.timers.Advance(30 * 1000);
    EXPECT_EQ(k.Connects().size(), 4u);
}

// The control's state counts as much as its events: a control that drops to state None without a
// disconnect or logout event is connected again too, and one that is idle again stops it.
TEST(Reconnect, AControlInStateNoneWithoutAnEventIsConnectedAgain) {
    Starting k(30);
    k.Event(ev::OnServerConnected, {L"{}"});
    k.Login();
    k.State(3);
    k.timers.Advance(3600 * 1000);
    EXPECT_TRUE(k.Connects().empty());
    // State 0 comes after an hour of quiet, so the wait must be counted from this drop. Counted
    // from the start, the attempt would come too early and the check at 29 s would fail.
    k.State(0);
    k.timers.Advance(29 * 1000);
    EXPECT_TRUE(k.Connects().empty());
    k.timers.Advance(1000);
    EXPECT_EQ(k.Connects(), (Lines{L"connectToServer(srv)"}));
    EXPECT_EQ(k.Messages().back(), L"Reconnect: attempt 1, the control is in state None for 30 s: connectToServer(srv)");
    k.State(3);
    k.timers.Advance(3600 * 1000);
    EXPECT_EQ(k.Connects().size(), 1u);
}

// Without a server and a user there is no target, so even an enabled setting must not produce
// requests.
TEST(Reconnect, NothingToConnectToMeansNoAttempts) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.sServer.clear();
    c.sUser.clear();
    Starting k(30, c);
    k.timers.Advance(3600 * 1000);
    EXPECT_TRUE(k.Connects().empty());
}

// The wait is the configured value doubled once per attempt: 30 s gives 480 at attempt 4, and at
// attempt 5 the 960 is cut to 900. A setting of 1 is raised to 10 s. A setting above the cap is
// kept, so 3600 neither grows nor shrinks. Attempt 40 guards the arithmetic, since plain doubling
// that often would leave 32 bits.
TEST(Reconnect, DelaysDoubleUpToFifteenMinutes) {
    const struct {
        std::uint32_t after;
        int attempt;
        std::int64_t seconds;
    } rows[] = {{30, 0, 30}, {30, 1, 60}, {30, 4, 480}, {30, 5, 900}, {30, 40, 900},
                {1, 0, 10},  {3600, 0, 3600}, {3600, 3, 3600}};
    for (const auto& r : rows) EXPECT_EQ(ReconnectDelayMs(r.after, r.attempt), r.seconds * 1000) << r.after << " " << r.attempt;
}

// ---------------------------------------------------------------------------------------------
// Asking again for an address book that does not come

namespace {

// The control's address-book requests with the fake clock's second at which each was made.
struct TimedControl : FakeControl {
    // Held by reference to read the current time at each request, so the timers must outlive this
    // control.
    const FakeTimers& timers;
    int failAbook = 0;   // so many of the next getAbook calls fail
    int failDetails = 0; // so many of the next getContactDetails calls fail
    Lines asked;         // "<second> getAbook()", "<second> getContactDetails(...)"
    TimedControl(Recorder& r, const FakeTimers& t) : FakeControl(r), timers(t) {}
    void getContactDetails(const std::wstring& id) override { Ask(L"getContactDetails(" + id + L")", failDetails); }
    void getAbook() override { Ask(L"getAbook()", failAbook); }
    // The request is noted before it may fail, so failed requests appear in asked as well. The
    // counter is passed by reference and counts down: with 2 the first two requests throw and the
    // third succeeds.
    void Ask(const std::wstring& what, int& failures) {
        asked.push_back(Dec(timers.now / 1000) + L" " + what);
        if (failures > 0) {
            --failures;
            throw KioskError(what + L" failed");
        }
    }
};

// Like Kiosk, but not yet logged in, because the scripts test what happens around the login
// itself.
struct AbookKiosk : KioskFixture {
    FakeTimers timers;
    // Declared after timers, whose reference it keeps, so that it is built later and destroyed
    // earlier. rec belongs to the base class and already exists at this point.
    TimedControl timed{rec, timers};
    AbookKiosk() {
        timers.fire = [this](int id) { kiosk.OnTimer(id); };
        kiosk.SetTimers(&timers);
        // Replaces the control that the fixture set up. Requests made at login then arrive here
        // and get their time stamp.
        kiosk.SetControl(&timed);
    }
    // Steps: "login", "book" (an address book arrives), "empty book", "junk" (a payload that is
    // no address book), "logout", "lost" (server disconnected), "wait S", "fail abook N",
    // "fail details N".
    void Play(const std::wstring& script) {
        std::wistringstream in(script);
        std::wstring step;
        while (std::getline(in, step, L';')) {
            step = TrimControl(step);
            if (step == L"login") Login();
            else if (step == L"book") Abook(Contact(L"a@srv", 1));
            else if (step == L"empty book") Abook(L"");
            else if (step == L"junk") Event(ev::OnAbookUpdate, {L"{\"event\": \"onDetailInfo\", \"abook\": []}"});
            else if (step == L"logout") Event(ev::OnLogout, {L"{}"});
            else if (step == L"lost") Event(ev::OnServerDisconnected, {L"{}"});
            else if (step.rfind(L"wait ", 0) == 0) timers.Advance(std::stoll(step.substr(5)) * 1000);
            else if (step.rfind(L"fail abook ", 0) == 0) timed.failAbook = std::stoi(step.substr(11));
            else if (step.rfind(L"fail details ", 0) == 0) timed.failDetails = std::stoi(step.substr(13));
            else ADD_FAILURE() << "unknown step";
        }
    }
    // Keeps the text before the first blank, so "15 getAbook()" becomes "15".
    Lines AbookAsked() const {
        Lines out;
        for (const auto& a : timed.asked)
            if (a.find(L"getAbook") != std::wstring::npos) out.push_back(a.substr(0, a.find(L' ')));
        return out;
    }
    Lines AbookLines() const {
        Lines out;
        for (const auto& m : Messages())
            if (m.rfind(L"Address book: ", 0) == 0) out.push_back(m);
        return out;
    }
};

// Builds the expected retry line. The second number is the wait just before this attempt, not the
// time since login: the third attempt comes 35 s after login and reads 20 s.
std::wstring Attempt(int n, int waited) {
    return L"Address book: attempt " + Dec(n) + L", none arrived for " + Dec(waited) +
           L" s: getContactDetails(kiosk7), getAbook()";
}

struct AbookRow {
    const char* name;
    std::wstring script;
    Lines abookAsked; // seconds at which getAbook was called
    Lines lines;      // the "Address book: " lines, in order
};

// Without an answer the waits are 5, 10, 20, 40, 80, 160 and then 300 s, which add up to requests
// at 5, 15, 35, 75, 155, 315, 615 and 915 s; the next would be at 1215, beyond the script. In the
// row with two logins the second comes at 12 s and starts over, giving 17 and 27, and the old
// request due at 15 s must not happen. Endings are logged only after at least one retry, so short
// waits stay quiet.
const AbookRow kAbookRows[] = {
    {"an address book at once ends the wait quietly", L"login; book; wait 3600", {L"0"}, {}},
    {"no answer: asked again, waits doubling up to five minutes", L"login; wait 1000",
     {L"0", L"5", L"15", L"35", L"75", L"155", L"315", L"615", L"915"},
     {Attempt(1, 5), Attempt(2, 10), Attempt(3, 20), Attempt(4, 40), Attempt(5, 80), Attempt(6, 160),
      Attempt(7, 300), Attempt(8, 300)}},
    {"a failing request at login is asked again", L"fail abook 1; login; wait 5; book; wait 3600", {L"0", L"5"},
     {Attempt(1, 5), L"Address book: arrived after attempt 1"}},
    {"failing repeated requests go on backing off", L"fail abook 3; login; wait 35; book; wait 3600",
     {L"0", L"5", L"15", L"35"}, {Attempt(1, 5), Attempt(2, 10), Attempt(3, 20), L"Address book: arrived after attempt 3"}},
    {"an answer after three silent requests ends it", L"login; wait 35; book; wait 3600", {L"0", L"5", L"15", L"35"},
     {Attempt(1, 5), Attempt(2, 10), Attempt(3, 20), L"Address book: arrived after attempt 3"}},
    {"a failing details request at login: the book is asked for next time", L"fail details 1; login; wait 5; book; wait 600",
     {L"5"}, {Attempt(1, 5), L"Address book: arrived after attempt 1"}},
    {"a failing details request does not keep the book from being asked for", L"fail details 99; login; wait 15",
     {L"5", L"15"}, {Attempt(1, 5), Attempt(2, 10)}},
    {"a payload that is no address book does not count", L"login; junk; wait 5; book; wait 3600", {L"0", L"5"},
     {Attempt(1, 5), L"Address book: arrived after attempt 1"}},
    {"an empty address book counts", L"login; empty book; wait 3600", {L"0"}, {}},
    {"logging out during the back-off stops it", L"login; wait 15; logout; wait 3600", {L"0", L"5", L"15"},
     {Attempt(1, 5), Attempt(2, 10), L"Address book: not asked for again, logged out"}},
    {"logging out during the first wait stops it quietly", L"login; wait 2; logout; wait 3600", {L"0"}, {}},
    {"a lost server stops it; the next login starts afresh", L"login; wait 5; lost; wait 600; login; wait 5",
     {L"0", L"5", L"605", L"610"},
     {Attempt(1, 5), L"Address book: not asked for again, the server connection is lost", Attempt(1, 5)}},
    {"a second login restarts the one wait", L"login; wait 12; login; wait 5; wait 10", {L"0", L"5", L"12", L"17", L"27"},
     {Attempt(1, 5), Attempt(1, 5), Attempt(2, 10)}},
    {"an address book before any login changes nothing", L"book; wait 3600", {}, {}},
};

class AbookRetry : public ::testing::TestWithParam<AbookRow> {};

} // namespace

TEST_P(AbookRetry, Scenario) {
    const AbookRow& r = GetParam();
    AbookKiosk k;
    k.Play(r.script);
    EXPECT_EQ(k.AbookAsked(), r.abookAsked);
    EXPECT_EQ(k.AbookLines(), r.lines);
    // At most one timer may be pending at the end of a script. A login that added a wait without
    // dropping the earlier one would break this.
    EXPECT_LE(k.timers.due.size(), 1u);
    for (const auto& call : k.rec.calls) EXPECT_EQ(call.find(L"error box"), std::wstring::npos) << call;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, AbookRetry, ::testing::ValuesIn(kAbookRows),
                         [](const ::testing::TestParamInfo<AbookRow>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The first half pins down the undisturbed login, the second a login whose details request fails
// twice.
TEST(AbookRetryLines, AnOrdinaryLoginLogsWhatItDidBeforeAndEachRetryAsksForBothAgain) {
    AbookKiosk k;
    k.Play(L"login; book; wait 3600");
    EXPECT_EQ(k.Messages(), (Lines{L"OnLogin: {\"peerId\": \"kiosk7@srv\"}", L"setSettings: command={\"defaultP2PMatrix\": 1}"}));
    EXPECT_EQ(k.timed.asked, (Lines{L"0 getContactDetails(kiosk7)", L"0 getAbook()"}));
    // Once the book has arrived the pending wait is gone, so nothing is left to fire.
    EXPECT_TRUE(k.timers.due.empty());

    AbookKiosk failing;
    // At login the failing details request cuts the handling short: neither getAbook nor the
    // setSettings line follows. The retry treats the two requests separately, so the second
    // failure is logged and getAbook is still called at 5 s.
    failing.Play(L"fail details 2; login; wait 5; book");
    EXPECT_EQ(failing.timed.asked, (Lines{L"0 getContactDetails(kiosk7)", L"5 getContactDetails(kiosk7)", L"5 getAbook()"}));
    EXPECT_EQ(failing.Messages(), (Lines{L"OnLogin: {\"peerId\": \"kiosk7@srv\"}",
                                         L"OnAppException: getContactDetails(kiosk7) failed", Attempt(1, 5),
                                         L"OnAppException: getContactDetails(kiosk7) failed",
                                         L"Address book: arrived after attempt 1"}));
    EXPECT_TRUE(failing.timers.due.empty());
}

// 5 s doubled five times is 160; a sixth doubling would give 320 and is cut to 300. Attempt 1000
// makes sure that the count can grow without overflowing the result.
TEST(AbookRetryLines, WaitsDoubleUpToFiveMinutes) {
    const std::pair<int, std::int64_t> rows[] = {{0, 5}, {1, 10}, {5, 160}, {6, 300}, {7, 300}, {1000, 300}};
    for (const auto& [attempt, seconds] : rows) EXPECT_EQ(AbookWaitMs(attempt), seconds * 1000) << attempt;
}

// ---------------------------------------------------------------------------------------------
// The "not ready" warning: once after five minutes not ready (judged from the events and the
// control's state alike), once more when ready again; with "Reconnect After" on or off.

namespace {

struct ReadyRow {
    const char* name;
    std::uint32_t reconnectAfter;
    // False clears the password alone and leaves the user name. That is enough for the kiosk to
    // count as ready without a login.
    bool account; // user and password set
    const wchar_t* script; // "connect", "login", "state N", "disconnect", "logout", "wait S"
    Lines lines;           // the lines about readiness, in order
};

// The reason named is the first one missing in the order connection, login, control state: a kiosk
// that is connected but not logged in reports the login although its control is in state None too.
// In the row that drops without an event, 299 s pass, state 3 starts the count afresh, and only
// the full 300 s after the second drop bring the warning. Moving through states 4, 5 and 3 once
// ready must not repeat the recovery line.
const ReadyRow kReadyRows[] = {
    {"NeverConnected", 0, true, L"wait 299", {}},
    {"NeverConnectedWarnsOnce", 0, true, L"wait 300; wait 3600", {L"Not ready: no server connection for 300 s"}},
    {"NeverConnectedWithReconnecting", 30, true, L"wait 3600", {L"Not ready: no server connection for 300 s"}},
    {"ReadyInTime", 0, true, L"wait 200; connect; login; state 3; wait 3600", {}},
    {"ConnectedButNotLoggedIn", 0, true, L"connect; wait 300", {L"Not ready: not logged in for 300 s"}},
    {"LoggedInButTheControlInStateNone", 0, true, L"connect; login; wait 300",
     {L"Not ready: the control is in state None for 300 s"}},
    {"WithoutAnAccountConnectedIsEnough", 0, false, L"connect; state 3; wait 3600", {}},
    {"RecoversOnce", 0, true, L"wait 300; connect; login; state 3; state 4; state 5; state 3; wait 3600",
     {L"Not ready: no server connection for 300 s", L"Ready again: connected, logged in, the control in state Normal"}},
    {"DropsToNoneWithoutAnEvent", 0, true, L"connect; login; state 3; wait 600; state 0; wait 299; state 3; state 0; wait 300",
     {L"Not ready: the control is in state None for 300 s"}},
    {"LostAndBackAgain", 30, true,
     L"connect; login; state 3; disconnect; state 0; wait 300; connect; login; state 3; logout; wait 300",
     {L"Not ready: no server connection for 300 s", L"Ready again: connected, logged in, the control in state Normal",
      L"Not ready: not logged in for 300 s"}},
};

class ReadyWarning : public ::testing::TestWithParam<ReadyRow> {};

} // namespace

TEST_P(ReadyWarning, Scenario) {
    const ReadyRow& r = GetParam();
    TMarkupConfig c = KioskFixture::DefaultConfig();
    if (!r.account) c.sPassword.clear();
    Starting k(r.reconnectAfter, c);
    const std::wstring script = r.script;
    std::size_t from = 0;
    // Steps are cut at "; " without trimming, so the scripts need exactly one blank. In "wait 300;
    // wait 3600" the cut is at 8 and the next step starts at 10. For the last step the end is the
    // script's size, and adding 2 puts the position past it, which ends the loop. An unknown step
    // leaves the test at once.
    while (from <= script.size()) {
        std::size_t to = script.find(L"; ", from);
        if (to == std::wstring::npos) to = script.size();
        const std::wstring step = script.substr(from, to - from);
        from = to + 2;
        if (step == L"connect") k.Event(ev::OnServerConnected, {L"{}"});
        else if (step == L"login") k.Login();
        else if (step == L"disconnect") k.Event(ev::OnServerDisconnected, {L"{}"});
        else if (step == L"logout") k.Event(ev::OnLogout, {L"{}"});
        else if (step.rfind(L"state ", 0) == 0) k.State(std::stoi(step.substr(6)));
        else if (step.rfind(L"wait ", 0) == 0) k.timers.Advance(std::stoll(step.substr(5)) * 1000);
        else FAIL() << "step";
    }
    // Lines about reconnecting are filtered out, so rows with and without that setting can expect
    // the same text.
    Lines ready;
    for (const auto& line : k.Messages())
        if (line.rfind(L"Not ready", 0) == 0 || line.rfind(L"Ready again", 0) == 0) ready.push_back(line);
    EXPECT_EQ(ready, r.lines);
}

// Row names here are already plain identifiers, so they can serve as test names unchanged; a blank
// in a new one would not be accepted.
INSTANTIATE_TEST_SUITE_P(Rows, ReadyWarning, ::testing::ValuesIn(kReadyRows),
                         [](const ::testing::TestParamInfo<ReadyRow>& info) { return std::string(info.param.name); });
