// The promo and chat overlays' decisions: gates, placement, fades against a simulated timer
// clock, the player's call order, and the bound on chat windows.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "overlays/chat_overlay.h"
#include "fakes.h"
#include "overlays/promo.h"

using namespace kiosk;
using namespace kiosk::test;
using Lines = std::vector<std::wstring>;

namespace {

// A window whose timers run on a simulated clock: Advance(ms) fires every due tick in time order,
// as window timers do (first tick one interval after the start).
struct TimedWindow : IChatOverlayWindow {
    // A stopped timer keeps its entry with `on` false. `due` is an absolute time on the `now`
    // clock, not a remaining delay.
    struct Timer {
        bool on = false;
        int interval = 0;
        int due = 0;
    };
    int now = 0;
    std::map<FadeTimer, Timer> timers;
    bool visible = false;
    // -1 stands for "has not happened", since 0 is a real time on this clock: a window shown at
    // once has `appearedAt` 0.
    int appearedAt = -1, disappearedAt = -1;
    std::vector<std::pair<int, int>> alphas; // time, value
    std::wstring text;
    int width = 0;
    // A rig sets this to hand ticks to the object under test. It has to be set before an Advance
    // that reaches a due tick, as calling an empty std::function throws.
    std::function<void(FadeTimer)> tick;

    bool Visible() const override { return visible; }
    void SetAlpha(int alpha) override { alphas.emplace_back(now, alpha); }
    void Appear() override {
        visible = true;
        appearedAt = now;
    }
    void Disappear() override {
        visible = false;
        disappearedAt = now;
    }
    // Starting a timer that is already running replaces its entry, so the pending tick is dropped
    // and a full interval counts from `now`.
    void StartTimer(FadeTimer t, int intervalMs) override { timers[t] = Timer{true, intervalMs, now + intervalMs}; }
    // Stopping a timer that was never started is harmless: the map makes an entry for it that is
    // off.
    void StopTimer(FadeTimer t) override { timers[t].on = false; }
    void SetText(const std::wstring& t) override { text = t; }
    void SetWidth(int w) override { width = w; }

    // Each round looks for the earliest due tick afresh, because the tick before it may have
    // started or stopped timers. A running timer needs a positive interval: with 0 its due time
    // would stand still and the loop would not end.
    void Advance(int ms) {
        const int end = now + ms;
        for (;;) {
            FadeTimer next{};
            // One past the end, so a tick due exactly at `end` still fires: with a 20 ms timer
            // started at 0, Advance(20) gives one tick and Advance(19) none.
            int due = end + 1;
            // The comparison is strict, so of two timers due at the same moment the one that comes
            // first in FadeTimer order fires first.
            for (auto& [t, timer] : timers)
                if (timer.on && timer.due < due) {
                    due = timer.due;
                    next = t;
                }
            if (due > end) break;
            // The clock moves to the tick before the callback runs, so alphas and the
            // disappearance are recorded at the tick's own time and not at the end of the Advance.
            now = due;
            // The next due time is set before the callback, which then has the last word: a
            // StartTimer made inside it overwrites this value, and a StopTimer keeps it from
            // firing.
            timers[next].due += timers[next].interval;
            tick(next);
        }
        now = end;
    }
    std::vector<int> AlphaValues() const {
        std::vector<int> v;
        for (auto& [t, a] : alphas) v.push_back(a);
        return v;
    }
    int Alpha() const { return alphas.empty() ? -1 : alphas.back().second; }
};

// The window is declared before the fade, which is built over a reference to it. The callback
// holds `this`, so a rig must stay where it was made; a copy would tick the first one's fade.
struct PromoFadeRig {
    TimedWindow window;
    Fade fade{kPromoFade, window};
    PromoFadeRig() {
        window.tick = [this](FadeTimer t) { fade.OnTimer(t); };
    }
};

} // namespace

// Showing sets 50 at time 0, then each tick adds 20: the tenth gives 250 and the eleventh is
// capped at 255. Hiding mirrors this from 255: the tenth tick gives 55 and the eleventh stops at
// the floor of 50, when the window disappears.
TEST(PromoFade, FadesInOverElevenTicksAndOutOverElevenSlowOnes) {
    PromoFadeRig r;
    ASSERT_TRUE(r.fade.SoftShow());
    EXPECT_EQ(r.window.appearedAt, 0);
    r.window.Advance(1000);
    EXPECT_EQ(r.window.AlphaValues(), (std::vector<int>{50, 70, 90, 110, 130, 150, 170, 190, 210, 230, 250, 255}));
    EXPECT_EQ(r.window.alphas.back().first, 220); // the eleventh 20 ms tick
    EXPECT_EQ(r.fade.CurrentPhase(), Fade::Phase::Shown);

    r.window.alphas.clear();
    // The clock can be set by hand here because the fade-in has stopped its timer. A timer still
    // running would be overdue and fire all its missed ticks in the next Advance.
    r.window.now = 5000;
    r.fade.SoftHide();
    r.window.Advance(5000);
    EXPECT_EQ(r.window.AlphaValues(), (std::vector<int>{255, 235, 215, 195, 175, 155, 135, 115, 95, 75, 55, 50}));
    // Eleven ticks of 200 ms after the hide at 5000.
    EXPECT_EQ(r.window.disappearedAt, 5000 + 2200);
    EXPECT_EQ(r.fade.CurrentPhase(), Fade::Phase::Hidden);
}

TEST(PromoFade, InterruptionsFollowTheStateMachine) {
    {
        SCOPED_TRACE("a start during the fade-out cancels it; the window stays");
        PromoFadeRig r;
        r.fade.SoftShow();
        r.window.Advance(1000);
        r.fade.SoftHide();
        // Three slow ticks, at 200, 400 and 600 ms after the hide, bring the alpha from 255 to
        // 195, well short of the end of the fade.
        r.window.Advance(600);
        const int alpha = r.window.Alpha();
        EXPECT_FALSE(r.fade.SoftShow()); // visible: only stops the timers
        r.window.Advance(5000);
        EXPECT_TRUE(r.window.visible);
        EXPECT_EQ(r.window.Alpha(), alpha); // the fade stops where it is
        EXPECT_EQ(r.fade.CurrentPhase(), Fade::Phase::Shown);
    }
    {
        SCOPED_TRACE("a stop during the fade-in hides 2.2 s later");
        PromoFadeRig r;
        r.fade.SoftShow();
        // Five ticks in, the alpha is 150. The hide still takes its full eleven ticks, 100 + 2200
        // = 2300, so its length does not depend on how far the fade-in had come.
        r.window.Advance(100);
        r.fade.SoftHide();
        EXPECT_FALSE(r.fade.Running(FadeTimer::Show));
        // Stops one millisecond short of the last tick, so that the next Advance(1) pins the exact
        // moment of hiding.
        r.window.Advance(2199);
        EXPECT_TRUE(r.window.visible);
        r.window.Advance(1);
        EXPECT_FALSE(r.window.visible);
        EXPECT_EQ(r.window.disappearedAt, 2300);
    }
    {
        SCOPED_TRACE("a stop while hidden does nothing; a stray tick is ignored");
        PromoFadeRig r;
        r.fade.SoftHide();
        r.fade.OnTimer(FadeTimer::Hide);
        r.fade.OnTimer(FadeTimer::Show);
        EXPECT_TRUE(r.window.alphas.empty());
        EXPECT_EQ(r.window.disappearedAt, -1);
    }
}

TEST(Promo, AreaIsTheVideoAreaOnTheScreen) {
    struct Row {
        int w, h;
        bool content;
        Rect area;
    };
    // The numbers are edges: left, top, right, bottom. At 1920x1080 the area is 1596 - 324 = 1272
    // wide and 919 - 204 = 715 high; with content shown it keeps that size and moves 270 to the
    // right.
    const Row rows[] = {
        {1920, 1080, false, {324, 204, 1596, 919}},
        {1920, 1080, true, {594, 204, 1866, 919}},
        {1080, 1920, false, {0, 352, 1080, 1568}},
        {1366, 768, false, {318, 200, 1048, 610}},
    };
    for (const Row& row : rows) {
        TMarkupConfig c;
        c.bShowContent = row.content;
        TMarkupData d;
        CalcMarkupData(c, row.w, row.h, d);
        EXPECT_EQ(PromoArea(d), row.area) << row.w << "x" << row.h << " content " << row.content;
        // The same place as the main window's video area.
        EXPECT_EQ(PromoArea(d), ApplyMarkup(d, row.w, row.h).video) << row.w << "x" << row.h;
    }
}

// The gates hold for a stop as well as for a start: with the file missing or the configurator due,
// even a visible promo gets no call. Past the gates, a start runs in full whether or not the
// window is visible, while a stop acts only on a visible one.
TEST(Promo, ShowPromoActsOnlyBehindItsThreeGates) {
    struct Row {
        const char* name;
        bool created, fileExists, configuratorDue, visible, show;
        Lines calls;
    };
    // The order matters to the comparison: the window is placed before it is shown, and shown
    // before the file plays.
    const Lines start = {L"promo place 324,204,1596,919", L"promo show", L"promo play C:\\promo.avi"};
    const Row rows[] = {
        {"start", true, true, false, false, true, start},
        {"start again while visible", true, true, false, true, true, start},
        {"stop while visible", true, true, false, true, false, {L"promo stop", L"promo hide"}},
        {"stop while hidden", true, true, false, false, false, {}},
        {"no window yet", false, true, false, false, true, {}},
        {"file missing", true, false, false, false, true, {}},
        {"file missing, stop", true, false, false, true, false, {}},
        {"configurator due", true, true, true, false, true, {}},
        {"configurator due, stop", true, true, true, true, false, {}},
    };
    for (const Row& row : rows) {
        Recorder rec;
        FakePromoView view(rec);
        view.created = row.created;
        view.visible = row.visible;
        TMarkupConfig c;
        c.sVideo = L"C:\\promo.avi";
        TMarkupData d;
        CalcMarkupData(c, 1920, 1080, d);
        std::vector<std::wstring> asked;
        // Keeps each path it is asked about, so the test can tell that the configured path reaches
        // the check unchanged.
        auto exists = [&](const std::wstring& p) {
            asked.push_back(p);
            return row.fileExists;
        };
        ShowPromo(row.show, c, d, row.configuratorDue, exists, view);
        EXPECT_EQ(rec.calls, row.calls) << row.name;
        // An empty list passes too, so ShowPromo is free to return at another gate without asking
        // about the file.
        for (const auto& p : asked) EXPECT_EQ(p, L"C:\\promo.avi") << row.name; // as stored
    }
}

TEST(Promo, KioskNeverStartsThePromoWhileTheConfiguratorIsDue) {
    // "-config"; a first start has no promo file at all
    KioskFixture f(KioskFixture::DefaultConfig(), false, StartOptions{.showConfigurator = true});
    f.kiosk.FormCreate();
    f.kiosk.FormShow();
    f.State(3);
    f.State(4);
    f.State(3);
    // Searches the whole call text, not just its beginning, so the word may not turn up anywhere
    // in what was recorded.
    for (const auto& call : f.rec.calls) EXPECT_EQ(call.find(L"promo"), std::wstring::npos) << call;
    EXPECT_EQ(f.rec.calls.size(), 4u); // the pictures of each state
}

// The states used are 3 for idle, 1 for connecting and 4 for a call. A state reported while the
// dialog is open must not be lost: after a cancel the promo follows the last one, so idle starts
// it at once and connecting leaves it waiting for the next idle.
TEST(Promo, ACancelledConfiguratorLetsThePromoShowAsItWouldHave) {
    struct Row {
        const char* name;
        bool pressOk;
        std::vector<int> statesWhileOpen; // the control's states reported while the dialog is open
        std::vector<int> statesAfter;
        Lines promoCalls; // every promo request from the opening on
    };
    const Lines start = {L"promo place 324,204,1596,919", L"promo show", L"promo play promo.avi"};
    const Row rows[] = {
        {"cancelled while idle: the promo starts at once", false, {3}, {}, start},
        {"cancelled while connecting: it starts with idle", false, {1}, {3}, start},
        {"cancelled, then a call and idle again", false, {3}, {4, 3},
         {start[0], start[1], start[2], L"promo stop", L"promo hide", start[0], start[1], start[2]}},
        {"OK: the kiosk restarts, no promo", true, {3}, {}, {}},
    };
    for (const Row& row : rows) {
        KioskFixture f(KioskFixture::DefaultConfig(), false, StartOptions{false, true}); // "-config"
        f.kiosk.FormCreate();
        f.kiosk.FormShow();
        f.configurator.pressOk = row.pressOk;
        // The hook and the chosen button have to be in place before the event below is sent, since
        // the states are to arrive in the middle of its handling.
        f.configurator.whileOpen = [&] {
            for (int state : row.statesWhileOpen) f.State(state);
        };
        f.Event(event_id::OnXAfterStart);
        for (int state : row.statesAfter) f.State(state);
        Lines promo;
        // The recorder holds the kiosk's other calls as well; only those that begin with "promo"
        // are compared, in their order.
        for (const auto& call : f.rec.calls)
            if (call.rfind(L"promo", 0) == 0) promo.push_back(call);
        EXPECT_EQ(promo, row.promoCalls) << row.name;
    }
}

namespace {

// Records the player's calls in order; refuses the named operations as a platform gap.
struct RecordingPlayer : IPromoPlayer {
    Lines calls;
    std::vector<std::wstring> refused;
    // `name` is the operation a refusal is matched by, `call` the text with its arguments. The
    // call is recorded before the throw, so refused calls appear in `calls` too and tests can see
    // that they were tried.
    void Do(const std::wstring& name, const std::wstring& call) {
        calls.push_back(call);
        for (const auto& r : refused)
            if (r == name) throw PlayerRefusal(name, L"OLE error 80004001", true);
    }
    void SetUiMode(const std::wstring& m) override { Do(L"uiMode", L"uiMode=" + m); }
    void SetStretchToFit(bool s) override { Do(L"stretchToFit", s ? L"stretchToFit=true" : L"stretchToFit=false"); }
    void SetMode(const std::wstring& m, bool on) override {
        Do(L"settings.setMode", L"settings.setMode(" + m + (on ? L",true)" : L",false)"));
    }
    void SetVolume(int v) override { Do(L"settings.volume", L"settings.volume=" + std::to_wstring(v)); }
    void SetMute(bool m) override { Do(L"settings.mute", m ? L"settings.mute=true" : L"settings.mute=false"); }
    void SetUrl(const std::wstring& u) override { Do(L"URL", L"URL=" + u); }
    void Rewind() override { Do(L"controls.currentPosition", L"controls.currentPosition=0"); }
    void Play() override { Do(L"controls.play", L"controls.play"); }
    void Pause() override { Do(L"controls.pause", L"controls.pause"); }
};

} // namespace

TEST(PromoPlayer, PlaySetsUpThePlayerInItsOrderAndPauseOnlyPauses) {
    RecordingPlayer player;
    Lines log;
    // Only this one path exists for the playback, which makes gone.avi below the missing file.
    PromoPlayback playback(player, [](const std::wstring& p) { return p == L"C:\\v\\promo.avi"; },
                           [&](const std::wstring& line) { log.push_back(line); });
    playback.Play(L"C:\\v\\promo.avi");
    playback.Pause();
    // The sound is set before anything plays: volume 50, not muted.
    EXPECT_EQ(player.calls, (Lines{L"uiMode=none", L"stretchToFit=true", L"settings.setMode(loop,true)",
                                   L"settings.volume=50", L"settings.mute=false", L"URL=C:\\v\\promo.avi",
                                   L"controls.play", L"controls.pause"}));
    EXPECT_TRUE(log.empty());

    player.calls.clear();
    playback.Play(L"C:\\v\\gone.avi"); // missing: the player is not touched
    EXPECT_TRUE(player.calls.empty());
}

// Six operations are refused in each of three rounds, eighteen refusals in all, yet six lines are
// logged: one per operation, at its first refusal. The lines therefore stand in call order, with
// the pause last.
TEST(PromoPlayer, RefusalsAreLoggedOnceAndNeverStopTheNextSteps) {
    RecordingPlayer player;
    // As the player under Wine answers.
    player.refused = {L"uiMode", L"stretchToFit", L"settings.setMode", L"settings.volume", L"settings.mute",
                      L"controls.pause"};
    Lines log;
    PromoPlayback playback(player, [](const std::wstring&) { return true; },
                           [&](const std::wstring& line) { log.push_back(line); });
    for (int i = 0; i < 3; ++i) {
        playback.Play(L"p.avi");
        playback.Pause();
    }
    const Lines setUp = {L"uiMode=none", L"stretchToFit=true", L"settings.setMode(loop,true)", L"settings.volume=50",
                         L"settings.mute=false"};
    Lines thrice;
    for (int i = 0; i < 3; ++i) {
        thrice.insert(thrice.end(), setUp.begin(), setUp.end());
        // URL and play are not refused here, so after the first round the file counts as open and
        // later rounds rewind it. Each round makes eight calls: five to set up, one for the file,
        // then play and pause.
        thrice.push_back(i == 0 ? L"URL=p.avi" : L"controls.currentPosition=0"); // the file is open already
        thrice.insert(thrice.end(), {L"controls.play", L"controls.pause"});
    }
    EXPECT_EQ(player.calls, thrice);
    EXPECT_EQ(log, (Lines{L"Promo player: uiMode: OLE error 80004001 (not offered by this player; going on)",
                          L"Promo player: stretchToFit: OLE error 80004001 (not offered by this player; going on)",
                          L"Promo player: settings.setMode: OLE error 80004001 (not offered by this player; going on)",
                          L"Promo player: settings.volume: OLE error 80004001 (not offered by this player; going on)",
                          L"Promo player: settings.mute: OLE error 80004001 (not offered by this player; going on)",
                          L"Promo player: controls.pause: OLE error 80004001 (not offered by this player; going on)"}));
}

// A file counts as open only after both its URL and its play were accepted. If either is refused,
// the next Play gives the URL again; if the rewind is refused, the URL follows within the same
// Play.
TEST(PromoPlayer, AFileThePlayerHasOpenIsRewoundNotGivenAgain) {
    struct Row {
        const char* name;
        std::vector<std::wstring> files;   // played one after the other, each then stopped
        std::vector<std::wstring> refused; // operations the player refuses
        Lines given;                        // per Play: how the file reached the player
    };
    const Row rows[] = {
        {"the same file again and again", {L"a.avi", L"a.avi", L"a.avi"}, {}, {L"URL=a.avi", L"rewind", L"rewind"}},
        {"another file", {L"a.avi", L"b.avi", L"b.avi"}, {}, {L"URL=a.avi", L"URL=b.avi", L"rewind"}},
        {"a refused rewind gives the URL", {L"a.avi", L"a.avi"}, {L"controls.currentPosition"},
         {L"URL=a.avi", L"refused rewind, URL=a.avi"}},
        {"a refused URL is given again", {L"a.avi", L"a.avi"}, {L"URL"}, {L"URL=a.avi", L"URL=a.avi"}},
        {"a refused play gives the URL again", {L"a.avi", L"a.avi"}, {L"controls.play"}, {L"URL=a.avi", L"URL=a.avi"}},
    };
    for (const Row& row : rows) {
        RecordingPlayer player;
        player.refused = row.refused;
        PromoPlayback playback(player, [](const std::wstring&) { return true; }, [](const std::wstring&) {});
        Lines given;
        for (const std::wstring& file : row.files) {
            // Drops the pause of the round before, so the fixed positions checked below count from
            // the start of this Play.
            player.calls.clear();
            playback.Play(file);
            // The set-up before and the play after are there whichever way the file came.
            ASSERT_GE(player.calls.size(), 7u) << row.name;
            EXPECT_EQ(player.calls[4], L"settings.mute=false") << row.name;
            EXPECT_EQ(player.calls.back(), L"controls.play") << row.name;
            std::wstring how;
            // Positions 0 to 4 are the set-up and the last is the play, so what lies between is
            // how the file was given.
            for (size_t i = 5; i + 1 < player.calls.size(); ++i) {
                const std::wstring& call = player.calls[i];
                // A rewind was refused if another call comes between it and the play. With eight
                // calls, 5 + 2 < 8 holds and the URL at 6 follows; with seven, 5 + 2 < 7 fails and
                // the rewind at 5 was enough.
                const bool refusedRewind = call == L"controls.currentPosition=0" && i + 2 < player.calls.size();
                how += (how.empty() ? L"" : L", ") +
                       (call == L"controls.currentPosition=0" ? (refusedRewind ? L"refused rewind" : L"rewind") : call);
            }
            given.push_back(how);
            playback.Pause();
        }
        EXPECT_EQ(given, row.given) << row.name;
    }
}

// Hiding the owner pauses the player in every row, but showing it sends a play only if playback
// was wanted. Going on is a bare play: no set-up, rewind or URL, so the file continues from where
// it was.
TEST(PromoPlayer, PlaybackPausedWithTheMinimisedOwnerGoesOnWhenItIsShownAgain) {
    struct Row {
        const char* name;
        std::function<void(PromoPlayback&)> before; // what happened before the owner was minimised
        Lines calls;                                 // the player's calls from the minimising on
    };
    const Row rows[] = {
        {"playing", [](PromoPlayback& p) { p.Play(L"p.avi"); }, {L"controls.pause", L"controls.play"}},
        {"stopped by a call", [](PromoPlayback& p) { p.Play(L"p.avi"); p.Pause(); }, {L"controls.pause"}},
        {"never played", [](PromoPlayback&) {}, {L"controls.pause"}},
        {"played again after a stop",
         [](PromoPlayback& p) {
             p.Play(L"p.avi");
             p.Pause();
             p.Play(L"p.avi");
         },
         {L"controls.pause", L"controls.play"}},
    };
    for (const Row& row : rows) {
        RecordingPlayer player;
        PromoPlayback playback(player, [](const std::wstring&) { return true; }, [](const std::wstring&) {});
        row.before(playback);
        player.calls.clear();
        playback.OwnerHidden();
        // A row with two calls is one that goes on playing, so the row's length also gives the
        // expected state. Playing() has to stay true through the owner's pause, or OwnerShown
        // could not tell it from a stop.
        EXPECT_EQ(playback.Playing(), row.calls.size() == 2) << row.name; // a pause for the owner ends nothing
        playback.OwnerShown();
        EXPECT_EQ(player.calls, row.calls) << row.name;
    }
}

TEST(ChatOverlayPlan, WidthDurationAndLayout) {
    // The width is about 0.618 of the screen, rounded to the nearest pixel: 1920 gives 1186.6 and
    // so 1187, 1080 gives 667.4 and so 667.
    const std::pair<int, int> widths[] = {{1920, 1187}, {1080, 667}, {3840, 2373}, {1366, 844}, {768, 475}};
    for (auto [screen, width] : widths) EXPECT_EQ(ChatOverlayWidth(screen), width) << screen;

    // Zero and negative values become 5 seconds. The upper bound is where milliseconds still fit a
    // 32-bit int: 2147483 s is 2147483000 ms, below 2147483647, while one second more would
    // overflow.
    const std::pair<int, int> seconds[] = {{5, 5},         {1, 1},         {120, 120},           {0, 5},
                                              {-3, 5},        {121, 121},     {600, 600},           {3600, 3600},
                                              {2147483, 2147483}, {2147484, 2147483}, {2147483647, 2147483}};
    for (auto [stored, used] : seconds) EXPECT_EQ(ChatLifeSeconds(stored), used) << stored;

    // The stored duration 0 becomes 5 seconds, given in the plan as 5000 ms, and the ampersand
    // stays as it is.
    EXPECT_EQ(PlanChatOverlay(L"Tom & Jerry", 0, 1920), (ChatOverlayPlan{L"Tom & Jerry", 1187, 5000}));

    // The sizes are stated for 120 DPI and scaled from there with rounding: at 96 DPI, 202 * 96 /
    // 120 = 161.6 gives 162; at 144, 242.4 gives 242.
    EXPECT_EQ(ChatLayoutForDpi(120), (ChatOverlayLayout{202, 50, 20}));
    EXPECT_EQ(ChatLayoutForDpi(96), (ChatOverlayLayout{162, 40, 16}));
    EXPECT_EQ(ChatLayoutForDpi(144), (ChatOverlayLayout{242, 60, 24}));
    EXPECT_EQ(ChatLayoutForDpi(192), (ChatOverlayLayout{323, 80, 32}));
}

namespace {
struct ChatRig {
    TimedWindow window;
    ChatOverlay overlay{window};
    ChatRig() {
        window.tick = [this](FadeTimer t) { overlay.OnTimer(t); };
    }
};
} // namespace

// From 50 to 210 in steps of 20 takes eight ticks of 30 ms, hence 240 ms each way. The life counts
// from SoftShow and includes the fade-in, so the fade-out begins at 5000 and not at 5240.
TEST(ChatOverlayFade, FadesInToTwoHundredTenStaysItsLifeAndIsGone240msLater) {
    ChatRig r;
    r.overlay.SoftShow(ChatOverlayPlan{L"hi", 1187, 5000});
    EXPECT_EQ(r.window.text, L"hi");
    EXPECT_EQ(r.window.width, 1187);
    r.window.Advance(300);
    EXPECT_EQ(r.window.AlphaValues(), (std::vector<int>{50, 70, 90, 110, 130, 150, 170, 190, 210}));
    EXPECT_EQ(r.window.alphas.back().first, 240);
    r.window.alphas.clear();
    // 300 + 4699 = 4999, the last millisecond before the life ends.
    r.window.Advance(4699);
    EXPECT_TRUE(r.window.alphas.empty()); // steady at 210 until its life ends
    r.window.Advance(1);
    EXPECT_EQ(r.window.Alpha(), 210); // the fade-out starts at 5000 ms
    r.window.Advance(1000);
    EXPECT_EQ(r.window.AlphaValues(), (std::vector<int>{210, 190, 170, 150, 130, 110, 90, 70, 50}));
    EXPECT_EQ(r.window.disappearedAt, 5240);
    for (auto& [t, a] : r.window.alphas) EXPECT_LE(a, 210);
}

// The hide at 900 ends at 900 + 240 = 1140, and the life of 1000 ms runs out in between. Had that
// started the fade-out afresh, the window would have gone at 1240.
TEST(ChatOverlayFade, EarlyHideEndsOnceEvenWhenTheLifeWouldEndDuringTheFade) {
    ChatRig r;
    r.overlay.SoftShow(ChatOverlayPlan{L"x", 100, 1000});
    r.window.Advance(900);
    r.overlay.SoftHide();
    r.window.Advance(5000);
    EXPECT_EQ(r.window.disappearedAt, 1140);
    const std::vector<int> values = r.window.AlphaValues();
    // 50 is both the first value of the fade-in and the last of the fade-out, so a third one would
    // mean another fade.
    EXPECT_EQ(std::count(values.begin(), values.end(), 50), 2); // in and out once
}

// A hidden window is still fading and counts as alive until it is reported ended or closed. The
// fake view sends no such report here, so hidden windows pile up and the limit of six is reached
// as well as that of three.
TEST(ChatOverlays, AFloodKeepsAtMostThreeShownAndSixAliveTheOldestGoingFirst) {
    Recorder rec;
    FakeChatView view(rec);
    ChatOverlays board(view);
    ChatOverlayPlan plan{L"m", 100, 5000};
    for (int i = 0; i < 3; ++i) board.Show(plan);
    EXPECT_EQ(rec.calls, (Lines{L"chat 1 show 100px 5000ms: m", L"chat 2 show 100px 5000ms: m", L"chat 3 show 100px 5000ms: m"}));
    rec.calls.clear();
    board.Show(plan);
    EXPECT_EQ(rec.calls, (Lines{L"chat 1 hide", L"chat 4 show 100px 5000ms: m"}));
    // Windows 5 and 6 hide 2 and 3, which makes six alive; 7 then closes 1 and hides 4. That
    // leaves 2 to 4 fading and 5 to 7 shown.
    for (int i = 0; i < 3; ++i) board.Show(plan);
    rec.calls.clear();
    board.Show(plan); // the eighth: room is made before it shows
    EXPECT_EQ(rec.calls, (Lines{L"chat 2 close", L"chat 5 hide", L"chat 8 show 100px 5000ms: m"}));
    for (int i = 0; i < 1000; ++i) {
        board.Show(plan);
        // Both limits are checked after each Show, so a breach in the middle of the flood is
        // caught and not just one at its end.
        ASSERT_LE(board.Alive(), 6u);
        ASSERT_LE(board.Shown(), 3u);
    }
    // Windows that end on their own leave the board; unknown and repeated reports change nothing.
    const size_t alive = board.Alive();
    // After 8 + 1000 windows the numbers end at 1008 and 1003 to 1008 are alive. So 1007 is on the
    // board for the first report, gone for the second, and 1 left it long ago.
    board.Ended(1007);
    board.Ended(1007);
    board.Ended(1);
    EXPECT_EQ(board.Alive(), alive - 1);
}

// The view's error reaches the caller, and the board must not keep an entry for the failed window:
// it would take up one of the places with nothing there to end it.
TEST(ChatOverlays, AWindowThatCannotBeMadeIsNotCounted) {
    Recorder rec;
    FakeChatView view(rec);
    ChatOverlays board(view);
    view.fail = true;
    EXPECT_THROW(board.Show(ChatOverlayPlan{L"m", 1, 1000}), KioskError);
    EXPECT_EQ(board.Alive(), 0u);
}

// The duration is stored in seconds and shown in milliseconds: 12 becomes 12000, and 0 falls back
// to 5000. Switching chat off stops the overlay but not the log line.
TEST(ChatOverlays, KioskShowsChatOnlyWhenSwitchedOnWithTheMendedDuration) {
    struct Row {
        bool showChat;
        int duration;
        Lines calls;
    };
    const Row rows[] = {
        {true, 12, {L"chat 1 show 1187px 12000ms: Tom & Jerry"}},
        {true, 0, {L"chat 1 show 1187px 5000ms: Tom & Jerry"}},
        {true, 600, {L"chat 1 show 1187px 600000ms: Tom & Jerry"}}, // above the configurator's range: as stored
        {true, 3600, {L"chat 1 show 1187px 3600000ms: Tom & Jerry"}},
        {false, 5, {}},
    };
    for (const Row& row : rows) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.bShowChat = row.showChat;
        c.iChatDuration = row.duration;
        c.sCallTo = L"op@srv"; // the operator it calls: a sender the kiosk knows
        // A new kiosk for each row, so the window numbers start again at 1.
        KioskFixture f(c);
        f.Event(event_id::OnIncomingChatMessage, {L"op@srv", L"Op", L"Tom & Jerry", std::int64_t{1}});
        EXPECT_EQ(f.rec.calls, row.calls) << row.showChat << " " << row.duration;
        EXPECT_EQ(f.Messages(), (Lines{L"OnIncomingChatMessage: op@srv, \"Op\"; \"Tom & Jerry\""})); // logged either way
    }
}
