/*
 * Runs the guard's decision logic on a made-up clock: a test hands the policy a time in
 * milliseconds and an observation, then compares the decision that comes back. Most scenarios are
 * tables of steps played in order against one policy object, so each step builds on the state left
 * by those before it. Events that are not observations, such as an announced terminate, a resume
 * or the end of the session, are entered between two plays on the same object. Separate tests
 * cover the reading of the command line switches and the timings derived from the hang timeout.
 */
#include <gtest/gtest.h>

#include "guard/guard.h"

using namespace kiosk::guard;

namespace {

// The policy counts in milliseconds, so 31 * S is the moment 31 s after the scenario's zero.
constexpr std::int64_t S = 1000;

// The process id goes in twice, as the window's owner and as the one running process. With
// `answers` false the window exists but is hung.
Observation Window(std::uint32_t pid, bool answers = true) { return {pid, answers, {pid}}; }
// Process id 0 stands for "no window", while the list still names running kiosk processes. The
// guard must treat this differently from no process at all: it waits instead of starting another
// kiosk.
Observation Windowless(std::vector<std::uint32_t> pids) { return {0, false, std::move(pids)}; }
Observation Nothing() { return {}; }

// Looks at each line by itself, so a match cannot run across two lines.
bool Logged(const GuardDecision& d, const std::wstring& part) {
    for (const auto& line : d.log)
        if (line.find(part) != std::wstring::npos) return true;
    return false;
}

std::wstring Joined(const GuardDecision& d) {
    std::wstring all;
    for (const auto& line : d.log) all += line + L" | ";
    return all;
}

// One moment of a scenario: what the guard sees at `at` ms and what it must decide.
struct Step {
    std::int64_t at;
    Observation seen;
    GuardAction expect;
    std::wstring logPart; // a part of one log line, or empty
    // Compared only when the decision is EndKiosk; steps expecting another action leave it empty.
    std::vector<std::uint32_t> pids{};
};

// Plays the steps against a policy that keeps its state between calls, so times must not go
// backwards. Every start is reported as a success with the next process id: 500, 501 and so on,
// beginning at `nextPid` again with each call of Play.
void Play(GuardPolicy& g, const std::vector<Step>& steps, std::uint32_t nextPid = 500) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.at) + " ms");
        const GuardDecision d = g.Check(s.at, s.seen);
        EXPECT_EQ(d.action, s.expect);
        // An empty part skips the check, so such a step says nothing about what was logged.
        if (!s.logPart.empty()) {
            const std::wstring all = Joined(d);
            // The iterator pair narrows each wide character to a char, which is enough to make
            // ASCII log text readable in the failure message.
            EXPECT_TRUE(Logged(d, s.logPart)) << std::string(all.begin(), all.end());
        }
        if (d.action == GuardAction::EndKiosk) {
            EXPECT_EQ(d.pids, s.pids);
        }
        // The policy only decides; it learns the new process id through Started. Without this call
        // it could not name process 501 later as the one that ended before its window was seen.
        if (d.action == GuardAction::StartKiosk) g.Started(s.at, nextPid++);
    }
}

} // namespace

// The start comes in the very first check because no death precedes it. Process 500 then stays
// without a window for 30 s, which is within the 60 s a starting kiosk is given.
TEST(GuardPolicy, StartsAMissingKioskAtOnceAndWaitsForItsWindow) {
    GuardPolicy g;
    Play(g, {
               {0, Nothing(), GuardAction::StartKiosk, L"No kiosk is running: starting it"},
               {1 * S, Windowless({500}), GuardAction::None, L""},
               {30 * S, Windowless({500}), GuardAction::None, L""},
               {31 * S, Window(500), GuardAction::None, L"Kiosk window found, process 500"},
               {41 * S, Window(500), GuardAction::None, L""},
           });
    // A first start is not a restart. The window has been up for only 10 s here, far too short for
    // the stable-run reset, so the count was 0 all along.
    EXPECT_EQ(g.RestartsInARow(), 0);
}

// The guard takes over a kiosk it did not start: process 42 was never reported through Started and
// is known from its window alone.
TEST(GuardPolicy, AKioskAlreadyRunningIsWatchedNotDoubled) {
    GuardPolicy g;
    Play(g, {{0, Window(42), GuardAction::None, L"Kiosk window found, process 42"},
            {10 * S, Window(42), GuardAction::None, L""}});
}

// The delays are 5, 30 and 120 s, counted from the check that notices the death: 10 + 5 = 15, 20 +
// 30 = 50, 51 + 120 = 171, 172 + 120 = 292. The steps just before 15, 50 and 171 s show that
// nothing starts early. A run counts as stable after 600 s: the window seen at 300 s is one second
// short at 899 s and resets the count at 900 s, so the next death waits 5 s again.
TEST(GuardPolicy, DeathsInARowBackOffAndAStableRunResetsIt) {
    GuardPolicy g;
    Play(g, {
               {0, Window(42), GuardAction::None, L""},
               {10 * S, Nothing(), GuardAction::None, L"The kiosk window (process 42) is gone; restart in 5 s"},
               {14 * S, Nothing(), GuardAction::None, L""},
               {15 * S, Nothing(), GuardAction::StartKiosk, L"restart 1 in a row"},
               {17 * S, Window(500), GuardAction::None, L""},
               {20 * S, Nothing(), GuardAction::None, L"restart in 30 s"},
               {49 * S, Nothing(), GuardAction::None, L""},
               {50 * S, Nothing(), GuardAction::StartKiosk, L"restart 2 in a row"},
               {51 * S, Nothing(), GuardAction::None, L"Kiosk process 501 ended before its window was seen; restart in 120 s"},
               {170 * S, Nothing(), GuardAction::None, L""},
               {171 * S, Nothing(), GuardAction::StartKiosk, L"restart 3 in a row"},
               {172 * S, Nothing(), GuardAction::None, L"restart in 120 s"}, // the last step repeats
               {292 * S, Nothing(), GuardAction::StartKiosk, L"restart 4 in a row"},
               {300 * S, Window(503), GuardAction::None, L""},
               {899 * S, Window(503), GuardAction::None, L""},
               {900 * S, Window(503), GuardAction::None, L"restart back-off reset"},
               {901 * S, Nothing(), GuardAction::None, L"restart in 5 s"},
           });
}

TEST(GuardPolicy, AWindowThatComesBackWithinTheGraceIsNoDeath) {
    // The configurator's OK: the old kiosk ends and its new copy shows its window a moment later,
    // with or without its process being seen in between.
    GuardPolicy g;
    // The gap at 10 s sets a restart for 15 s. At 16 s process 43 holds it back, and its window at
    // 17 s cancels it. The second gap opens at 30 s and is closed at 34 s, one second before its
    // restart is due.
    Play(g, {
               {0, Window(42), GuardAction::None, L""},
               {10 * S, Nothing(), GuardAction::None, L"is gone"},
               {11 * S, Windowless({43}), GuardAction::None, L""},
               {16 * S, Windowless({43}), GuardAction::None, L""}, // past the grace, but a kiosk is starting
               {17 * S, Window(43), GuardAction::None, L"Kiosk window found, process 43"},
               {30 * S, Nothing(), GuardAction::None, L"restart in 5 s"},
               {34 * S, Window(44), GuardAction::None, L""},
           });
    EXPECT_EQ(g.RestartsInARow(), 0);
}

// An answer clears the hang clock. The second hang begins at 50 s, so 100 s is too early although
// the first one began 90 s before; 50 + 60 = 110 s ends the process. The restart delay runs from
// that decision, 110 + 5 = 115 s, not from the check at 111 s that finds the process gone.
TEST(GuardPolicy, AHungWindowIsEndedAfterTheTimeoutAndReplaced) {
    GuardPolicy g;
    Play(g, {
               {0, Window(42), GuardAction::None, L""},
               {10 * S, Window(42, false), GuardAction::None, L"The kiosk window (process 42) does not answer"},
               {40 * S, Window(42), GuardAction::None, L"answers again"},
               {50 * S, Window(42, false), GuardAction::None, L"does not answer"},
               {100 * S, Window(42, false), GuardAction::None, L""}, // 50 s since it stopped answering
               {110 * S, Window(42, false), GuardAction::EndKiosk, L"has not answered for 60 s: ending it", {42}},
               {111 * S, Nothing(), GuardAction::None, L""},
               {115 * S, Nothing(), GuardAction::StartKiosk, L"restart 1 in a row"},
           });
}

// The time without a window runs from the first sight of the processes, so 59 s is still patient
// and 60 s is not. Both ids must be in the decision, or one stuck process would be left behind.
TEST(GuardPolicy, AKioskProcessStuckWithoutWindowIsEnded) {
    GuardPolicy g;
    Play(g, {
               {0, Windowless({7, 8}), GuardAction::None, L""},
               {59 * S, Windowless({7, 8}), GuardAction::None, L""},
               {60 * S, Windowless({7, 8}), GuardAction::EndKiosk, L"Kiosk process 7, 8 has had no window for 60 s", {7, 8}},
               {61 * S, Nothing(), GuardAction::None, L""},
               {65 * S, Nothing(), GuardAction::StartKiosk, L""},
           });
}

// After an announced terminate, a missing kiosk is intended, and even an hour without one starts
// nothing. The window still seen at 1 s belongs to the known process 42 and must not lift the
// pause.
TEST(GuardPolicy, TerminateIsRespectedUntilResume) {
    GuardPolicy g;
    Play(g, {{0, Window(42), GuardAction::None, L""}});
    EXPECT_FALSE(g.TerminateAnnounced(1 * S).empty());
    EXPECT_TRUE(g.Paused());
    Play(g, {
               {1 * S, Window(42), GuardAction::None, L""}, // still closing: no "guarding again"
               {2 * S, Nothing(), GuardAction::None, L""},
               {3600 * S, Nothing(), GuardAction::None, L""},
           });
    EXPECT_TRUE(g.Paused());
    EXPECT_EQ(g.Resume(3601 * S).front(), L"Resumed by -resume: guarding the kiosk again");
    // Resuming starts the kiosk in the same moment, without the 5 s delay, because the end of
    // process 42 was announced and does not count as a death.
    Play(g, {{3601 * S, Nothing(), GuardAction::StartKiosk, L"No kiosk is running"}});
}

// Process 77 shows a window after the old one was seen to be gone, and that lifts the pause
// without a resume. From then on its end is a death like any other: 110 + 5 = 115 s.
TEST(GuardPolicy, AKioskStartedByHandAfterTerminateIsGuardedAgain) {
    GuardPolicy g;
    Play(g, {{0, Window(42), GuardAction::None, L""}});
    g.TerminateAnnounced(1 * S);
    Play(g, {
               {2 * S, Nothing(), GuardAction::None, L""},
               {100 * S, Window(77), GuardAction::None, L"A kiosk window appeared (process 77): guarding again"},
               {110 * S, Nothing(), GuardAction::None, L"restart in 5 s"},
               {115 * S, Nothing(), GuardAction::StartKiosk, L""},
           });
    EXPECT_FALSE(g.Paused());
}

// Calls Check directly, since Play would report each start as a success. After the failure at 0 s
// the retry is due at 5 s, so at 1 s there are 4 s left to sleep. The failure at 5 s puts the next
// start at 125 s, 120 s later.
TEST(GuardPolicy, AFailedStartBacksOff) {
    GuardPolicy g;
    EXPECT_EQ(g.Check(0, Nothing()).action, GuardAction::StartKiosk);
    const auto log = g.StartFailed(0, L"The system cannot find the file specified.");
    EXPECT_EQ(log.front(), L"Cannot start the kiosk: The system cannot find the file specified.");
    const GuardDecision wait = g.Check(1 * S, Nothing());
    EXPECT_EQ(wait.action, GuardAction::None);
    EXPECT_EQ(wait.nextCheckMs, 4 * S);
    EXPECT_EQ(g.Check(5 * S, Nothing()).action, GuardAction::StartKiosk);
    g.StartFailed(5 * S, L"x");
    EXPECT_EQ(g.Check(5 * S + 100, Nothing()).nextCheckMs, 10 * S); // at most the slow probe's wait
    EXPECT_EQ(g.Check(124 * S, Nothing()).action, GuardAction::None);
    EXPECT_EQ(g.Check(125 * S, Nothing()).action, GuardAction::StartKiosk);
}

// The wait is the shortest of what is pending: 1 s while a window is awaited, otherwise 10 s or
// less if a deadline falls sooner. The hang noticed at 1 s expires at 61 s, so at 55 s only 6 s
// remain.
TEST(GuardPolicy, WakesOnlyWhenSomethingIsDue) {
    GuardPolicy starting;
    EXPECT_EQ(starting.Check(0, Nothing()).action, GuardAction::StartKiosk);
    starting.Started(0, 500);
    EXPECT_EQ(starting.Check(100, Windowless({500})).nextCheckMs, 1 * S); // until its window shows
    EXPECT_EQ(starting.Check(2 * S, Window(500)).nextCheckMs, 10 * S);

    GuardPolicy g;
    EXPECT_EQ(g.Check(0, Window(42)).nextCheckMs, 10 * S); // healthy: the slow probe
    EXPECT_EQ(g.Check(1 * S, Window(42, false)).nextCheckMs, 10 * S);
    EXPECT_EQ(g.Check(55 * S, Window(42, false)).nextCheckMs, 6 * S); // the hang deadline is nearer
    EXPECT_EQ(g.Check(62 * S, Nothing()).nextCheckMs, 5 * S);        // (an ended process) the restart
}

// Small codes are written in decimal, while a large one such as 0xC0000005 keeps its hexadecimal
// form with the prefix.
TEST(GuardPolicy, ExitCodesAreLogged) {
    GuardPolicy g;
    EXPECT_EQ(g.KioskExited(0, 42, 0).front(), L"Kiosk process 42 ended with exit code 0");
    EXPECT_EQ(g.KioskExited(0, 42, 0xC0000005u).front(), L"Kiosk process 42 ended with exit code 0xC0000005");
    EXPECT_EQ(ExitCodeText(1), L"1");
}

// Blanks around the switch and its case are ignored, but the dash is required. A valid switch in
// second place does not count.
TEST(GuardSwitches, FirstArgumentOnlyAnyCase) {
    const struct {
        std::vector<std::wstring> args;
        GuardSwitch sw;
    } rows[] = {
        {{}, GuardSwitch::None},
        {{L"-stop"}, GuardSwitch::Stop},
        {{L" -STOP "}, GuardSwitch::Stop},
        {{L"-Resume"}, GuardSwitch::Resume},
        {{L"-x", L"-stop"}, GuardSwitch::None},
        {{L"stop"}, GuardSwitch::None},
    };
    for (const auto& row : rows) EXPECT_EQ(ParseGuardSwitch(row.args), row.sw);
    EXPECT_EQ(GuardSwitchMessage(GuardSwitch::Stop), kWmGuardStop);
    // Zero means that there is no message to send.
    EXPECT_EQ(GuardSwitchMessage(GuardSwitch::None), 0u);
}

// The timeout is held between 5 s and 3600 s, and the largest 32-bit number also ends at the upper
// limit instead of wrapping round. At 5 s a probe runs every 1250 ms, four times within the
// timeout; from 60 s on the table keeps it at 10 s.
TEST(GuardTimingsTest, HangTimeoutIsBroughtIntoRange) {
    const struct {
        std::uint32_t seconds;
        std::int64_t hang, probe, probeTimeout;
    } rows[] = {
        {0, 5 * S, 1250, 1 * S},
        {5, 5 * S, 1250, 1 * S},
        {60, 60 * S, 10 * S, 5 * S},
        {7200, 3600 * S, 10 * S, 5 * S},
        {0xFFFFFFFFu, 3600 * S, 10 * S, 5 * S},
    };
    for (const auto& row : rows) {
        const GuardTimings t = TimingsForHangTimeout(row.seconds);
        EXPECT_EQ(t.hangTimeoutMs, row.hang) << row.seconds;
        EXPECT_EQ(t.probeIntervalMs, row.probe) << row.seconds;
        EXPECT_EQ(t.probeTimeoutMs, row.probeTimeout) << row.seconds;
    }
}

// The session's end: from Windows' question on, nothing is started, whatever the kiosk does; the
// kiosk may leave before or after the guard hears of it (Windows tells one process after another).
TEST(GuardPolicy, NothingIsStartedOnceTheSessionEnds) {
    for (bool kioskLeftFirst : {false, true}) {
        SCOPED_TRACE(kioskLeftFirst ? "the kiosk left first" : "the guard heard first");
        GuardPolicy g;
        Play(g, {{0, Window(42), GuardAction::None, L""}});
        // Here a restart is already due at 1 + 5 = 6 s when Windows asks. The step at 7 s shows
        // that the question withdraws it.
        if (kioskLeftFirst) {
            g.KioskExited(1 * S, 42, 0);
            Play(g, {{1 * S, Nothing(), GuardAction::None, L"is gone; restart in 5 s"}});
        }
        EXPECT_EQ(g.SessionEndQueried(2 * S),
                  (std::vector<std::wstring>{L"Windows asks to end the session: no kiosk is started until it is decided"}));
        EXPECT_EQ(g.SessionEnded(2 * S, true),
                  (std::vector<std::wstring>{L"Windows is ending the session: no kiosk is started any more"}));
        EXPECT_TRUE(g.SessionEnding());
        Play(g, {
                   {3 * S, Nothing(), GuardAction::None, L""},
                   {7 * S, Nothing(), GuardAction::None, L""},
                   {3600 * S, Nothing(), GuardAction::None, L""},
                   {3601 * S, Windowless({43}), GuardAction::None, L""}, // a kiosk without window is not ended
               });
        // Not even "-resume" starts one: the session is gone.
        g.Resume(3602 * S);
        Play(g, {{3602 * S, Nothing(), GuardAction::None, L""}});
        EXPECT_TRUE(g.SessionEndQueried(3603 * S).empty()); // asked again: still ending
    }
}

TEST(GuardPolicy, ACancelledEndOfTheSessionGuardsAsBefore) {
    GuardPolicy g;
    Play(g, {{0, Window(42), GuardAction::None, L""}});
    g.SessionEndQueried(1 * S);
    Play(g, {{2 * S, Nothing(), GuardAction::None, L""}, {60 * S, Nothing(), GuardAction::None, L""}});
    EXPECT_EQ(g.SessionEnded(61 * S, false),
              (std::vector<std::wstring>{L"Windows has cancelled the end of the session: guarding the kiosk again"}));
    EXPECT_FALSE(g.SessionEnding());
    // The loss of process 42 is passed over while the question is open and noticed only at 61 s,
    // after the cancel. The delay starts there, so the restart comes at 61 + 5 = 66 s.
    Play(g, {
               {61 * S, Nothing(), GuardAction::None, L"The kiosk window (process 42) is gone; restart in 5 s"},
               {66 * S, Nothing(), GuardAction::StartKiosk, L"restart 1 in a row"},
           });
    // A cancel without a question before it changes nothing.
    GuardPolicy quiet;
    EXPECT_TRUE(quiet.SessionEnded(0, false).empty());
}
