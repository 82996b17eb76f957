// Nested message loops: an error box and the configurator each run one, in which the core's timers
// fire and control events and relayed commands arrive before the box or dialog returns. Nothing may
// be shown twice, nothing may escape, and calling on, reconnecting and the address-book wait must
// be where they would be without the loop. And "-terminate" ends the kiosk whatever is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

namespace {

// A started kiosk, connected, logged in and idle, that calls on through "a,b,c" (all online) with
// a ring limit of 10 s and reconnects after 30 s.
struct Rig : KioskFixture {
    FakeTimers timers;
    Rig() : KioskFixture(Config(), false) {
        registry.values[L"Reconnect After"] = DwordValue(30);
        kiosk.FormCreate();
        kiosk.FormShow();
        timers.fire = [this](int id) { kiosk.OnTimer(id); };
        kiosk.SetTimers(&timers);
        Play(L"start; connected; login; book; state 3");
        Clear();
    }
    static TMarkupConfig Config() {
        TMarkupConfig c = DefaultConfig();
        c.bContinueCalling = true;
        c.iCallToType = ctUsersList;
        c.sCallTo = L"a,b,c";
        c.iInviteDuration = 10;
        c.iAttemptsCnt = 5;
        return c;
    }
    // Steps, separated by ";": "start", "connected", "lost", "login", "book", "state N", "wait S",
    // "click", "invite", "fail METHOD", "ok" (nothing fails), "-call", "-hangup", "-config",
    // "-terminate".
    void Play(const std::wstring& script) {
        std::wistringstream in(script);
        std::wstring step;
        while (std::getline(in, step, L';')) {
            step = TrimControl(step);
            if (step.empty()) continue;
            if (step == L"start") Event(ev::OnXAfterStart);
            else if (step == L"connected") Event(ev::OnServerConnected, {L"{}"});
            else if (step == L"lost") Event(ev::OnServerDisconnected, {L"{}"});
            else if (step == L"login") Login();
            else if (step == L"book") Abook(Contact(L"a@srv", 1) + L"," + Contact(L"b@srv", 1) + L"," + Contact(L"c@srv", 1));
            else if (step.rfind(L"state ", 0) == 0) State(std::stoi(step.substr(6)));
            else if (step.rfind(L"wait ", 0) == 0) timers.Advance(std::stoll(step.substr(5)) * 1000);
            else if (step == L"click") Guarded([&] { kiosk.imgCallOrRejectClick(); });
            else if (step == L"invite") Event(ev::OnInviteReceived, {L"{}"});
            else if (step.rfind(L"fail ", 0) == 0) control.failing = step.substr(5);
            else if (step == L"ok") control.failing.clear();
            else if (step == L"-call") Guarded([&] { kiosk.WMKioskCall(); });
            else if (step == L"-hangup") Guarded([&] { kiosk.WMKioskHangUp(); });
            else if (step == L"-config") Guarded([&] { kiosk.WMKioskConfig(); });
            else if (step == L"-terminate") Guarded([&] { kiosk.WMKioskTerminate(); });
            else ADD_FAILURE() << "unknown step " << ToUtf8(step);
        }
    }
    // As the main window calls the core: an error goes to the application's handler.
    template <class F>
    void Guarded(F&& action) {
        try {
            action();
        } catch (const std::exception& e) {
            kiosk.AppException(ErrorText(e));
        }
    }
    // The control's methods that were called, in order.
    Lines ControlCalls() const {
        Lines out;
        for (const auto& c : rec.calls)
            for (const wchar_t* name : {L"call(", L"hangUp(", L"connectToServer(", L"getContactDetails(", L"getAbook(",
                                        L"accept(", L"login("})
                if (c.rfind(name, 0) == 0) out.push_back(c);
        return out;
    }
    size_t Recorded(const std::wstring& prefix) const {
        return static_cast<size_t>(std::count_if(rec.calls.begin(), rec.calls.end(),
                                                 [&](const std::wstring& c) { return c.rfind(prefix, 0) == 0; }));
    }
    bool Logged(const std::wstring& line) const {
        const Lines m = Messages();
        return std::find(m.begin(), m.end(), line) != m.end();
    }
    std::set<int> Due() const {
        std::set<int> ids;
        for (const auto& [id, at] : timers.due) ids.insert(id);
        return ids;
    }
};

enum class Loop { ErrorBox, Configurator };

struct NestedRow {
    const char* name;
    std::wstring before;  // played before the loop opens
    std::wstring inside;  // played inside the loop
    std::wstring after;   // played once it has returned
    Lines calls;          // the control's methods called over all three
    bool callingOn;       // at the end
    std::set<int> due;    // timers armed at the end
    Lines logged;         // lines that must be in the log
};

const NestedRow kNestedRows[] = {
    {"the ring limit passes and the next operator is called", L"click; state 4", L"wait 10; state 3", L"",
     {L"call(a@srv)", L"hangUp()", L"call(b@srv)"}, true, {kTimerCallSequence},
     {L"Continue calling: no answer within 10 s, hanging up", L"Continue calling: attempt 2 of 5, ring limit 10 s"}},
    {"the next call fails: logged, calling on ends", L"click; state 4", L"fail call; wait 10; state 3", L"ok; wait 600",
     {L"call(a@srv)", L"hangUp()"}, false, {},
     {L"OnAppException: call failed", L"Continue calling: ended, the call failed"}},
    {"the hang-up fails: the hang-up wait still ends it", L"click; state 4", L"fail hangUp; wait 10", L"ok; wait 15",
     {L"call(a@srv)"}, false, {},
     {L"OnAppException: hangUp failed", L"Continue calling: ended, the call did not end after hanging up"}},
    {"an answer inside the loop ends calling on", L"click; state 4", L"state 5; wait 600", L"",
     {L"call(a@srv)"}, false, {}, {L"Continue calling: ended, answered"}},
    {"an incoming call inside the loop ends calling on", L"click; state 4", L"invite; state 5; wait 600", L"",
     {L"call(a@srv)", L"accept()"}, false, {}, {L"Continue calling: ended, incoming call"}},
    {"a relayed -hangup inside the loop ends calling on", L"-call; state 4", L"-hangup; state 3; wait 600", L"",
     {L"call(a@srv)", L"hangUp()"}, false, {}, {L"Continue calling: ended, -hangup"}},
    {"a reconnection attempt falls due", L"lost", L"wait 30", L"",
     {L"connectToServer(srv)"}, false, {kTimerReconnect, kTimerNotReady},
     {L"Reconnect: attempt 1, no server connection for 30 s: connectToServer(srv)"}},
    {"a failing reconnection attempt: logged, the next one stands", L"lost", L"fail connectToServer; wait 30",
     L"ok; wait 60; connected; login",
     {L"connectToServer(srv)", L"login(kiosk7,pw)", L"getContactDetails(kiosk7)", L"getAbook()"}, false,
     {kTimerAbook}, {L"OnAppException: connectToServer failed", L"Reconnect: connected and logged in again"}},
    {"the address book is asked for again and arrives", L"login", L"wait 5; book", L"wait 3600",
     {L"getContactDetails(kiosk7)", L"getAbook()", L"getContactDetails(kiosk7)", L"getAbook()"}, false, {},
     {L"Address book: attempt 1, none arrived for 5 s: getContactDetails(kiosk7), getAbook()",
      L"Address book: arrived after attempt 1"}},
    {"a failing address-book request inside the loop", L"login", L"fail getAbook; wait 5", L"ok; wait 10; book",
     {L"getContactDetails(kiosk7)", L"getAbook()", L"getContactDetails(kiosk7)", L"getContactDetails(kiosk7)",
      L"getAbook()"},
     false, {}, {L"OnAppException: getAbook failed", L"Address book: arrived after attempt 2"}},
};

class NestedLoop : public ::testing::TestWithParam<std::tuple<NestedRow, Loop>> {};

} // namespace

TEST_P(NestedLoop, TimersAndEventsInsideTheLoop) {
    const auto& [row, loop] = GetParam();
    Rig k;
    k.Play(row.before);
    // The loop's owner: an error that reached the window (its box), or the configurator.
    if (loop == Loop::ErrorBox) {
        k.view.duringBox = [&] {
            k.Play(row.inside);
            EXPECT_TRUE(k.kiosk.ErrorBoxOpen());
        };
        k.kiosk.AppException(L"boom");
    } else {
        k.configurator.whileOpen = [&] { k.Play(row.inside); };
        k.kiosk.actConfiguratorExecute();
    }
    k.Play(row.after);

    EXPECT_EQ(k.ControlCalls(), row.calls);
    EXPECT_EQ(k.kiosk.CallingOn(), row.callingOn);
    EXPECT_EQ(k.Due(), row.due);
    for (const auto& line : row.logged) EXPECT_TRUE(k.Logged(line)) << ToUtf8(line);
    // Shown once, closed again; no error inside the loop showed a box of its own.
    EXPECT_EQ(k.Recorded(L"error box"), loop == Loop::ErrorBox ? 1u : 0u);
    EXPECT_EQ(k.Recorded(L"configurator"), loop == Loop::Configurator ? 1u : 0u);
    EXPECT_FALSE(k.kiosk.ErrorBoxOpen());
    EXPECT_EQ(k.Recorded(L"restart") + k.Recorded(L"quit") + k.Recorded(L"terminate"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, NestedLoop,
                         ::testing::Combine(::testing::ValuesIn(kNestedRows),
                                            ::testing::Values(Loop::ErrorBox, Loop::Configurator)),
                         [](const auto& info) {
                             std::string name = std::get<1>(info.param) == Loop::ErrorBox ? "box_" : "configurator_";
                             for (const char* p = std::get<0>(info.param).name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A timer whose work fails inside the error box's loop logs and shows nothing more: the one box
// stays the one box, and the repeating wait stays armed once.
TEST(NestedLoopErrors, ATimerThatFailsInsideTheBoxIsOnlyLogged) {
    Rig k;
    k.Play(L"login");
    k.control.failing = L"getAbook";
    k.view.duringBox = [&] { k.Play(L"wait 5; wait 10; wait 20"); };
    k.kiosk.AppException(L"boom");
    EXPECT_EQ(k.Recorded(L"error box"), 1u);
    EXPECT_EQ(k.Messages(), (Lines{L"OnLogin: {\"peerId\": \"kiosk7@srv\"}",
                                   L"setSettings: command={\"defaultP2PMatrix\": 1}",
                                   L"OnAppException: boom",
                                   L"Error box: boom",
                                   L"Address book: attempt 1, none arrived for 5 s: getContactDetails(kiosk7), getAbook()",
                                   L"OnAppException: getAbook failed",
                                   L"Address book: attempt 2, none arrived for 10 s: getContactDetails(kiosk7), getAbook()",
                                   L"OnAppException: getAbook failed",
                                   L"Address book: attempt 3, none arrived for 20 s: getContactDetails(kiosk7), getAbook()",
                                   L"OnAppException: getAbook failed"}));
    EXPECT_EQ(k.Due(), (std::set<int>{kTimerAbook}));
    EXPECT_EQ(k.timers.due.at(kTimerAbook), 75000); // 35 s now, 40 s the next wait
}

// A login error raised while the configurator is open shows its box over it; a second one inside
// that box is only logged.
TEST(NestedLoopErrors, InsideTheConfiguratorOneBoxAtATime) {
    Rig k;
    k.configurator.whileOpen = [&] {
        k.view.duringBox = [&] {
            k.Event(ev::OnXLoginError, {std::int64_t{5}});
            k.Play(L"-config");
        };
        k.Event(ev::OnXLoginError, {std::int64_t{3}});
    };
    k.kiosk.actConfiguratorExecute();
    EXPECT_EQ(k.rec.calls, (Lines{L"configurator", L"error box: Incorrect login or password"}));
    EXPECT_EQ(k.Messages(), (Lines{L"OnXLoginError: errorCode=3; ", L"Error box: Incorrect login or password",
                                   L"OnXLoginError: errorCode=5; "}));
}

// ---------------------------------------------------------------------------------------------
// "-terminate" while something is open, and ending winning over a restart

TEST(Terminate, InsideAnErrorBoxEndsAndNothingOpensAfterwards) {
    Rig k;
    k.view.duringBox = [&] { k.Play(L"-terminate; -config"); };
    k.kiosk.AppException(L"boom");
    k.Play(L"-config");
    EXPECT_EQ(k.rec.calls, (Lines{L"error box: boom", L"terminate"}));
    EXPECT_FALSE(k.kiosk.ErrorBoxOpen());
}

TEST(Terminate, InsideTheConfiguratorEndsWhetherCancelOrOkIsPressed) {
    for (bool ok : {false, true}) {
        Rig k;
        k.configurator.pressOk = ok;
        k.configurator.whileOpen = [&] { k.Play(L"-terminate; -config"); };
        k.kiosk.actConfiguratorExecute();
        k.Play(L"-config");
        // OK has stored the settings; the kiosk ends as asked and is not started anew.
        EXPECT_EQ(k.rec.calls, (Lines{L"configurator", L"terminate"})) << ok;
        if (ok) {
            EXPECT_EQ(k.Messages().back(), L"Settings stored: not restarting, the kiosk is ending");
        }
    }
}

// The other order: OK has asked for the restart, and a "-terminate" arrives before the loops have
// been left. The process port lets the later end win (IProcess); the core asks for it.
TEST(Terminate, AfterARestartWasRequestedTheEndIsAskedFor) {
    Rig k;
    k.configurator.pressOk = true;
    k.kiosk.actConfiguratorExecute();
    k.Play(L"-terminate; -config");
    EXPECT_EQ(k.rec.calls, (Lines{L"configurator", L"restart", L"terminate"}));
}
