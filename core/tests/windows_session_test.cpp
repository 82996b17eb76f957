// Windows around the kiosk: the session's end, sleep and resume, a changed screen, remote
// connections and the display kept on during calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "overlays/promo.h"
#include "session/windows_session.h"

using namespace kiosk;
using namespace kiosk::test;

namespace {

namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

bool Has(const Lines& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int Count(const Lines& lines, const std::wstring& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::wstring PlaceCall(const Rect& a) {
    return L"promo place " + std::to_wstring(a.left) + L"," + std::to_wstring(a.top) + L"," + std::to_wstring(a.right) +
           L"," + std::to_wstring(a.bottom);
}

// A kiosk started at a screen of this size, its control started and connecting.
struct Running : StartedKiosk {
    Running(int width, int height, TMarkupConfig c = DefaultConfig(), std::uint32_t reconnectAfter = 0)
        : StartedKiosk(reconnectAfter, c, width, height) {}
};

// The layout a kiosk computes when it starts at a screen of this size.
TMarkupData StartLayout(const TMarkupConfig& config, int width, int height) {
    Running fresh(width, height, config);
    return fresh.view.markups.back();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A changed screen: the layout is computed as at start for the new size

struct ScreenChangeRow {
    const char* name;
    bool showContent;
    bool forcedPortrait;
    int fromWidth, fromHeight, toWidth, toHeight;
    std::int32_t contentWidth, logoHeight; // of the new layout
    bool forcedPortraitApplied;
    const wchar_t* line;
};

class ScreenChange : public ::testing::TestWithParam<ScreenChangeRow> {};

TEST_P(ScreenChange, IsLaidOutAsAStartAtTheNewSize) {
    const ScreenChangeRow& r = GetParam();
    TMarkupConfig config = KioskFixture::DefaultConfig();
    config.bShowContent = r.showContent;
    config.bForcedPortrait = r.forcedPortrait;
    Running k(r.fromWidth, r.fromHeight, config);
    k.view.screenWidth = r.toWidth;
    k.view.screenHeight = r.toHeight;
    k.kiosk.WindowsSessionEvent(DisplayChangeReaction());

    ASSERT_EQ(k.view.markups.size(), 2u);
    const TMarkupData& now = k.view.markups.back();
    EXPECT_EQ(now, StartLayout(config, r.toWidth, r.toHeight));
    EXPECT_EQ(now.ScreenWidth, r.toWidth);
    EXPECT_EQ(now.ScreenHeight, r.toHeight);
    EXPECT_EQ(now.ContentWidth, r.contentWidth);
    EXPECT_EQ(now.LogoHeight, r.logoHeight);
    EXPECT_EQ(now.ForcedPortrait, r.forcedPortraitApplied);
    // The promo follows the video area, and the promo that plays goes on playing there.
    EXPECT_TRUE(Has(k.rec.calls, PlaceCall(PromoArea(now))));
    EXPECT_FALSE(Has(k.rec.calls, L"promo stop"));
    EXPECT_EQ(k.Messages(), (Lines{r.line}));
    // The configured pictures were checked at start; their holders follow the new boxes.
    EXPECT_TRUE(k.view.loaded.empty());
}

const ScreenChangeRow kScreenChanges[] = {
    {"FullHdTurnedToPortrait", false, false, 1920, 1080, 1080, 1920, 0, 312, false,
     L"Screen 1080x1920 (portrait): laid out again"},
    {"ContentColumnGoesOnASmallerScreen", true, false, 1920, 1080, 1280, 1024, 0, 140, false,
     L"Screen 1280x1024 (landscape): laid out again"},
    {"ContentColumnComesWithFullHd", true, false, 1280, 1024, 1920, 1080, 540, 140, false,
     L"Screen 1920x1080 (landscape): laid out again"},
    {"ForcedPortraitOnATurnedScreen", false, true, 1024, 768, 768, 1024, 0, 140, true,
     L"Screen 768x1024 (portrait): laid out again"},
    {"ForcedPortraitLeftOnALandscapeScreen", false, true, 768, 1024, 1024, 768, 0, 140, false,
     L"Screen 1024x768 (landscape): laid out again"},
    {"FourK", true, false, 1920, 1080, 3840, 2160, 540, 140, false, L"Screen 3840x2160 (landscape): laid out again"},
};

INSTANTIATE_TEST_SUITE_P(Rows, ScreenChange, ::testing::ValuesIn(kScreenChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenChangeSameSize, ChangesNothingButSaysSo) {
    Running k(1920, 1080);
    k.kiosk.WindowsSessionEvent(DisplayChangeReaction()); // a colour depth change, a monitor replugged alike
    EXPECT_EQ(k.view.markups.size(), 1u);
    EXPECT_TRUE(k.rec.calls.empty());
    EXPECT_EQ(k.Messages(), (Lines{L"Screen 1920x1080 (landscape): layout unchanged"}));
}

TEST(ScreenChangeSameSize, AScreenWithoutASizeKeepsTheLayout) {
    // Between two monitors Windows may report no screen for a moment: the kiosk keeps its place.
    Running k(1920, 1080);
    k.view.screenWidth = 0;
    k.view.screenHeight = 0;
    k.kiosk.WindowsSessionEvent(DisplayChangeReaction());
    EXPECT_EQ(k.view.markups.size(), 1u);
    EXPECT_EQ(k.Messages(), (Lines{L"Screen 0x0 (portrait): layout unchanged"}));
}

TEST(ScreenChangeSameSize, ThePromoIsPlacedOnlyOnceItsWindowExists) {
    Running k(1920, 1080);
    k.promo.created = false;
    k.view.screenWidth = 1280;
    k.view.screenHeight = 1024;
    k.kiosk.WindowsSessionEvent(DisplayChangeReaction());
    EXPECT_EQ(k.view.markups.size(), 2u);
    EXPECT_TRUE(k.rec.calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Each event of the Windows session, through the hub: what is logged, whether the layout is
// checked, whether a kiosk not ready connects at once, whether the kiosk leaves.

struct SessionEventRow {
    const char* name;
    SessionReaction (*reaction)();
    const wchar_t* line; // the event's own line; empty: none
    bool checksLayout;
    bool connects;
    bool leaves;
};

class SessionEvent : public ::testing::TestWithParam<SessionEventRow> {};

TEST_P(SessionEvent, Reaction) {
    const SessionEventRow& r = GetParam();
    // Started and asked to connect, but not connected: the state a kiosk is in after a sleep in
    // which the server went away. The screen has changed meanwhile, unseen.
    Running k(1920, 1080);
    k.view.screenWidth = 1280;
    k.view.screenHeight = 1024;
    k.kiosk.WindowsSessionEvent(r.reaction());

    Lines expected;
    if (*r.line) expected.push_back(r.line);
    if (r.checksLayout) expected.push_back(L"Screen 1280x1024 (landscape): laid out again");
    if (r.connects) expected.push_back(L"Resume: no server connection: connectToServer(srv) now");
    EXPECT_EQ(k.Messages(), expected);
    EXPECT_EQ(k.view.markups.size(), r.checksLayout ? 2u : 1u);
    EXPECT_EQ(k.Connects(), r.connects ? Lines{L"connectToServer(srv)"} : Lines{});
    EXPECT_EQ(Has(k.rec.calls, L"terminate"), r.leaves);
}

const SessionEventRow kSessionEvents[] = {
    {"Suspend", [] { return PowerReaction(power_event::kSuspend); }, L"Windows is going to sleep", false, false, false},
    {"ResumeAutomatic", [] { return PowerReaction(power_event::kResumeAutomatic); }, L"Windows has resumed from sleep",
     true, true, false},
    {"ResumeByAPerson", [] { return PowerReaction(power_event::kResumeSuspend); },
     L"Windows has resumed from sleep at a person's input", false, false, false},
    {"PowerStatus", [] { return PowerReaction(power_event::kPowerStatusChange); }, L"", false, false, false},
    {"PowerSetting", [] { return PowerReaction(power_event::kPowerSettingChange); }, L"", false, false, false},
    {"RemoteConnect", [] { return SessionChangeReaction(session_change::kRemoteConnect); },
     L"Windows session: connected remotely", true, false, false},
    {"ConsoleConnect", [] { return SessionChangeReaction(session_change::kConsoleConnect); },
     L"Windows session: connected to the console", true, false, false},
    {"RemoteDisconnect", [] { return SessionChangeReaction(session_change::kRemoteDisconnect); },
     L"Windows session: remote connection ended", false, false, false},
    {"ConsoleDisconnect", [] { return SessionChangeReaction(session_change::kConsoleDisconnect); },
     L"Windows session: disconnected from the console", false, false, false},
    {"Lock", [] { return SessionChangeReaction(session_change::kSessionLock); }, L"Windows session: locked", false,
     false, false},
    {"UnknownChange", [] { return SessionChangeReaction(0x42); }, L"Windows session: change 66", false, false, false},
    {"DisplayChange", [] { return DisplayChangeReaction(); }, L"", true, false, false},
    {"DpiChange", [] { return DpiChangeReaction(144); }, L"The display's pixel density changed to 144 dpi", true,
     false, false},
    {"EndCancelled", [] { return EndSessionReaction(false); },
     L"Windows has cancelled the end of the session: the kiosk goes on", false, false, false},
    {"SessionEnds", [] { return EndSessionReaction(true); }, L"Windows is ending the session", false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Rows, SessionEvent, ::testing::ValuesIn(kSessionEvents),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The end of the session

TEST(SessionEnd, TheLineComesBeforeTheExitAndNothingRestartsAfterIt) {
    Running k(1920, 1080);
    k.State(4); // csWait: the display is kept on
    k.Clear();
    k.kiosk.WindowsSessionEvent(EndSessionReaction(true));
    EXPECT_EQ(k.Messages(), (Lines{L"Windows is ending the session"}));
    EXPECT_EQ(k.power.asked, (Lines{L"display required", L"display released"}));
    EXPECT_EQ(k.rec.calls, (Lines{L"terminate"}));
    // A configurator left with OK while the loops unwind stores, but starts no new kiosk.
    k.configurator.pressOk = true;
    k.kiosk.actConfiguratorExecute();
    EXPECT_FALSE(Has(k.rec.calls, L"restart"));
    // Nothing keeps the display on any more, whatever the control reports on its way out.
    k.State(5);
    EXPECT_EQ(k.power.asked.back(), L"display released");
}

// ---------------------------------------------------------------------------------------------
// After sleep: a kiosk that is not ready connects at once

struct ResumeRow {
    const char* name;
    std::uint32_t reconnectAfter;
    bool started;   // the control's start was handled (it asked to connect)
    bool connected; // OnServerConnected
    bool loggedIn;  // OnLogin
    const wchar_t* line; // empty: nothing is done
};

class Resume : public ::testing::TestWithParam<ResumeRow> {};

TEST_P(Resume, ConnectsAtOnceOnlyWhenNotReady) {
    const ResumeRow& r = GetParam();
    KioskFixture k(KioskFixture::DefaultConfig(), false);
    if (r.reconnectAfter) k.registry.values[L"Reconnect After"] = DwordValue(r.reconnectAfter);
    FakeTimers timers;
    k.kiosk.FormCreate();
    k.kiosk.FormShow();
    timers.fire = [&](int id) { k.kiosk.OnTimer(id); };
    k.kiosk.SetTimers(&timers);
    if (r.started) k.Event(ev::OnXAfterStart);
    if (r.connected) k.Event(ev::OnServerConnected, {L"{}"});
    if (r.loggedIn) {
        k.Login();
        k.State(3); // the control says Normal: ready
    }
    k.Clear();
    k.kiosk.WindowsSessionEvent(PowerReaction(power_event::kResumeAutomatic));
    const Lines messages = k.Messages();
    if (*r.line) {
        EXPECT_TRUE(Has(messages, r.line)) << r.name;
        EXPECT_TRUE(Has(k.rec.calls, L"connectToServer(srv)"));
    } else {
        for (const auto& m : messages) EXPECT_EQ(m.rfind(L"Resume:", 0), std::wstring::npos) << std::string(m.begin(), m.end());
        EXPECT_FALSE(Has(k.rec.calls, L"connectToServer(srv)"));
    }
}

const ResumeRow kResumeRows[] = {
    {"NotConnected", 0, true, false, false, L"Resume: no server connection: connectToServer(srv) now"},
    {"NotConnectedWithReconnecting", 60, true, false, false, L"Resume: no server connection: connectToServer(srv) now"},
    {"ConnectedNotLoggedIn", 0, true, true, false, L"Resume: not logged in: connectToServer(srv) now"},
    {"Ready", 0, true, true, true, L""},
    {"ReadyWithReconnecting", 60, true, true, true, L""},
    {"ControlNotStartedYet", 0, false, false, false, L""}, // its start connects anyway
};

INSTANTIATE_TEST_SUITE_P(Rows, Resume, ::testing::ValuesIn(kResumeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeBackOff, TheAttemptAtResumeStartsTheBackOffAnew) {
    Running k(1920, 1080, KioskFixture::DefaultConfig(), 30);
    // Asleep for long: the back-off has grown to 4 min between attempts (30, 60, 120, 240 s).
    k.timers.Advance((30 + 60 + 120) * 1000);
    ASSERT_EQ(k.Connects().size(), 3u);
    k.timers.Advance(100 * 1000);
    k.Clear();
    k.kiosk.WindowsSessionEvent(PowerReaction(power_event::kResumeAutomatic));
    EXPECT_EQ(k.Connects().size(), 1u);
    // The next attempt comes after the first wait again, not 140 s later.
    k.timers.Advance(29 * 1000);
    EXPECT_EQ(k.Connects().size(), 1u);
    k.timers.Advance(1000);
    EXPECT_EQ(k.Connects().size(), 2u);
    EXPECT_EQ(k.Messages().back(), L"Reconnect: attempt 1, no server connection for 30 s: connectToServer(srv)");
}

TEST(ResumeBackOff, AFailingConnectIsLoggedWithoutABox) {
    Running k(1920, 1080);
    k.control.failing = L"connectToServer";
    k.kiosk.WindowsSessionEvent(PowerReaction(power_event::kResumeAutomatic));
    EXPECT_TRUE(Has(k.Messages(), L"OnAppException: connectToServer failed"));
    for (const auto& call : k.rec.calls) EXPECT_EQ(call.find(L"error box"), std::wstring::npos);
}

// ---------------------------------------------------------------------------------------------
// The display kept on

struct DisplayRow {
    const char* name;
    std::uint32_t keepDisplayOn;
    std::vector<int> states; // control states one after the other (3 normal, 4 wait, 5 conference)
    Lines expected; // what the port was asked, in order (from FormCreate on)
};

class DisplayKept : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayKept, FollowsCallsAndTheSetting) {
    const DisplayRow& r = GetParam();
    KioskFixture k(KioskFixture::DefaultConfig(), false);
    if (r.keepDisplayOn) k.registry.values[L"Keep Display On"] = DwordValue(r.keepDisplayOn);
    k.kiosk.FormCreate();
    k.kiosk.FormShow();
    for (int state : r.states) k.State(state);
    EXPECT_EQ(k.power.asked, r.expected);
}

const DisplayRow kDisplayRows[] = {
    {"IdleNeverAsks", 0, {1, 2, 3}, {}},
    {"ACallThatIsAnswered", 0, {3, 4, 5, 3}, {L"display required", L"display released"}},
    {"ACallNotAnswered", 0, {3, 4, 3, 4, 3},
     {L"display required", L"display released", L"display required", L"display released"}},
    {"AnIncomingCallAcceptedAtOnce", 0, {3, 5, 3}, {L"display required", L"display released"}},
    {"TheConnectionLostDuringACall", 0, {5, 0}, {L"display required", L"display released"}},
    {"AlwaysWithTheSetting", 1, {3, 4, 5, 3}, {L"display required"}},
    {"AnyNonzeroValueIsOn", 7, {3}, {L"display required"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, DisplayKept, ::testing::ValuesIn(kDisplayRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisplayKeptLines, CallsAreNotLoggedTheSettingIs) {
    Running k(1920, 1080);
    k.State(4);
    k.State(5);
    k.State(3);
    EXPECT_EQ(k.power.asked, (Lines{L"display required", L"display released"}));
    for (const auto& m : k.Messages()) EXPECT_EQ(m.find(L"Display"), std::wstring::npos) << std::string(m.begin(), m.end());
}

TEST(DisplayKeptLines, ARefusalIsLoggedOnceAndTriedAgainAtTheNextChange) {
    Running k(1920, 1080);
    k.power.refuse = true;
    k.State(4);
    k.State(3); // nothing is kept: nothing to release
    k.State(4);
    EXPECT_EQ(Count(k.Messages(), L"Windows refused to change the display's power state"), 1);
    EXPECT_EQ(k.power.asked, (Lines{L"display required", L"display required"}));
    k.power.refuse = false;
    k.State(5);
    EXPECT_EQ(k.power.asked.size(), 3u);
    k.State(3);
    EXPECT_EQ(k.power.asked.back(), L"display released");
}

TEST(DisplayKeptSetting, OffByDefaultOnFromTheKey) {
    EXPECT_EQ(TExtendedConfig{}.iKeepDisplayOn, 0u);
    Running k(1920, 1080);
    k.kiosk.WindowsSessionEvent(EndSessionReaction(true));
    EXPECT_TRUE(k.power.asked.empty()); // never kept: nothing to release

    KioskFixture on(KioskFixture::DefaultConfig(), false);
    on.registry.values[L"Keep Display On"] = DwordValue(1);
    on.kiosk.FormCreate();
    EXPECT_EQ(on.kiosk.ExtendedConfig().iKeepDisplayOn, 1u);
    EXPECT_EQ(on.power.asked, (Lines{L"display required"}));
    EXPECT_TRUE(Has(on.Messages(), L"Display kept on while the kiosk runs (Keep Display On)"));
}
