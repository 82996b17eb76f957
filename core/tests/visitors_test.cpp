// What a visitor is told: opening hours, "Nobody is available" after a call that found nobody,
// and the visitor's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "base/text.h"
#include "fakes.h"
#include "hours/opening_hours.h"
#include "language/language.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

namespace {

// Checks opening hours first as plain text and arithmetic, then through a whole kiosk driven by
// fake timers, and ends with the choice of language and its button pictures. Times are built in
// seconds, read either as local wall clock or as UTC depending on the call that takes them; the
// kiosk's clock and timers count milliseconds. In the kiosk tests a wait advances the timers, a
// firing timer sets the clock and then calls the kiosk, and the recorded calls, messages and
// pictures are compared afterwards.
constexpr std::int64_t kHour = 3600;

// The result carries no zone: the same number is local time for IsOpenLocal and UTC for
// NextChangeAfter, IsOpenAt and the kiosk's clock. A UTC value for 18:00 in winter is therefore
// written with hour 17, and in summer with hour 16.
std::int64_t At(int year, int month, int day, int hour, int minute = 0) {
    return DaysFromCivil(year, month, day) * 86400 + hour * kHour + minute * 60;
}

// Central European time: UTC+1, and UTC+2 from the last Sunday of March to the last Sunday of
// October, changing at 01:00 UTC.
std::int64_t LastSunday(int year, int month) {
    // Starts on the last day of the month, as the day before the first of the next one. Month + 1
    // is passed on as it is, which suits the two months used here, March and October.
    std::int64_t day = DaysFromCivil(year, month + 1, 1) - 1;
    while (((day % 7) + 7 + 3) % 7 != 6) --day;
    return day;
}
std::int32_t CentralEurope(std::int64_t utc) {
    // Dividing by the mean year length can name the neighbouring year close to New Year. That does
    // no harm: late December and early January are winter time whichever of the two years is used.
    const int year = static_cast<int>(1970 + utc / (365.2425 * 86400));
    const std::int64_t summer = LastSunday(year, 3) * 86400 + kHour, winter = LastSunday(year, 10) * 86400 + kHour;
    // Half open: the second of the change itself already has the new offset. In 2026 summer time
    // runs from 29 March 01:00 UTC up to, but not including, 25 October 01:00 UTC.
    return utc >= summer && utc < winter ? 7200 : 3600;
}

// Gives the hours the same offsets that ClockedKiosk hands to its clock, so the arithmetic tests
// and the kiosk tests agree on local time whatever zone the test machine is in.
struct Zone : ITimeZone {
    std::int32_t UtcOffsetSeconds(std::int64_t utc) override { return CentralEurope(utc); }
};

// For text that has to be readable. EXPECT is used because gtest's ASSERT macros return without a
// value and so cannot stand in a function that returns one; after a failure the test goes on with
// whatever hours came back.
OpeningHours Parse(const std::wstring& text) {
    ParsedOpeningHours parsed = ParseOpeningHours(text);
    EXPECT_EQ(parsed.error, L"") << "for " << ToUtf8(text);
    return parsed.hours;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening hours: the text

TEST(OpeningHoursText, OpenAtLocalTimes) {
    // 2026-12-14 is a Monday.
    const struct {
        const wchar_t* text;
        // Wall clock seconds, with no offset to apply. Most pairs of rows sit on either side of a
        // boundary: the starting minute is open and the ending minute is closed, so 17:59 is
        // inside 08:00-18:00 and 18:00 is not.
        std::int64_t local;
        bool open;
    } rows[] = {
        {L"Mon-Fri 08:00-18:00", At(2026, 12, 14, 7, 59), false},
        {L"Mon-Fri 08:00-18:00", At(2026, 12, 14, 8, 0), true},
        {L"Mon-Fri 08:00-18:00", At(2026, 12, 18, 17, 59), true},
        {L"Mon-Fri 08:00-18:00", At(2026, 12, 18, 18, 0), false},
        {L"Mon-Fri 08:00-18:00", At(2026, 12, 19, 10, 0), false},
        {L"mon,WED 8:00-12:00, 13:00-17:00", At(2026, 12, 16, 12, 30), false},
        {L"mon,WED 8:00-12:00, 13:00-17:00", At(2026, 12, 16, 13, 0), true},
        {L"mon,WED 8:00-12:00, 13:00-17:00", At(2026, 12, 15, 9, 0), false},
        {L"Fri-Mon 10:00-24:00", At(2026, 12, 20, 23, 59), true}, // a range of days past Sunday
        {L"Fri-Mon 10:00-24:00", At(2026, 12, 14, 10, 0), true},
        {L"Fri-Mon 10:00-24:00", At(2026, 12, 15, 11, 0), false},
        {L"closed 2026-12-24", At(2026, 12, 24, 10, 0), false}, // only dates: every other day open
        {L"closed 2026-12-24", At(2026, 12, 23, 3, 0), true},
        {L"Mon-Fri 08:00-18:00; closed 2026-12-24, 2026-12-25", At(2026, 12, 24, 10, 0), false},
        {L"Mon-Fri 08:00-18:00; closed 2026-12-24, 2026-12-25", At(2026, 12, 23, 10, 0), true},
        {L" ; Sat 09:00-12:30 ;", At(2026, 12, 19, 12, 29), true},
        {L" ; Sat 09:00-12:30 ;", At(2026, 12, 19, 12, 30), false},
        {L"CLOSED 2028-02-29; Tue 00:00-24:00", At(2028, 2, 29, 12, 0), false}, // a leap day
    };
    for (const auto& row : rows) {
        const OpeningHours hours = Parse(row.text);
        // Text that holds nothing but closed dates counts as a limit as well, although it leaves
        // the other days open around the clock.
        EXPECT_TRUE(hours.Limited()) << ToUtf8(row.text);
        EXPECT_EQ(hours.IsOpenLocal(row.local), row.open) << ToUtf8(row.text) << " at " << row.local;
    }
    // Blank text is no mistake: it gives no error and no limit, so even a Sunday at 03:00 is open.
    for (const wchar_t* none : {L"", L"  \t"}) {
        const ParsedOpeningHours parsed = ParseOpeningHours(none);
        EXPECT_EQ(parsed.error, L"");
        EXPECT_FALSE(parsed.hours.Limited());
        EXPECT_TRUE(parsed.hours.IsOpenLocal(At(2026, 12, 20, 3, 0)));
    }
}

// One bad part spoils the whole text. The row with a good Monday range followed by an impossible
// date ends without limits too, so half-read hours are never applied. 24:00 is accepted only as an
// end, and a range may not run past midnight or be empty.
TEST(OpeningHoursText, BadTextIsNamedAndLeavesNoHours) {
    const struct {
        const wchar_t* text;
        const wchar_t* error;
    } rows[] = {
        {L"Mox-Fri 08:00-18:00", L"unknown day \"Mox\""},
        {L"Mon-Fri", L"days without times in \"Mon-Fri\""},
        {L"08:00-18:00", L"times without days"},
        {L"Mon 8-18", L"\"8\" is no time (HH:MM)"},
        {L"Mon 08:00", L"\"08:00\" is no time range"},
        {L"Mon 18:00-08:00", L"does not end after it starts"},
        {L"Mon 08:00-08:00", L"does not end after it starts"},
        {L"Mon 08:00-24:30", L"\"24:30\" is no time of day"},
        {L"Mon 24:00-24:00", L"\"24:00\" is no time of day"},
        {L"Mon 08:60-09:00", L"\"08:60\" is no time of day"},
        {L"Mon 08:00-18:00; closed 2026-02-29", L"\"2026-02-29\" is no day of the calendar"},
        {L"closed 24.12.2026", L"\"24.12.2026\" is no date"},
        {L"closed", L"\"closed\" without dates"},
    };
    for (const auto& row : rows) {
        const ParsedOpeningHours parsed = ParseOpeningHours(row.text);
        // Searching backwards from position 0 can match only at the start, so this asks for the
        // prefix. The next check lets the detail stand anywhere after it, which leaves the rest of
        // the wording free.
        EXPECT_EQ(parsed.error.rfind(L"Opening Hours: ", 0), 0u) << ToUtf8(parsed.error);
        EXPECT_NE(parsed.error.find(row.error), std::wstring::npos) << ToUtf8(parsed.error);
        EXPECT_FALSE(parsed.hours.Limited()) << ToUtf8(row.text);
    }
}

// ---------------------------------------------------------------------------------------------
// Opening hours: the next change, in a zone with daylight saving

TEST(OpeningHoursClock, NextChangeIsTheNextBoundaryOfTheWallClock) {
    // The rows keep pointers into this string, so it has to outlive them.
    const std::wstring week = L"Mon-Fri 08:00-18:00; Sat 09:00-12:30; closed 2026-12-24, 2026-12-25";
    const struct {
        const char* what;
        const wchar_t* text;
        // The change looked for lies strictly after this moment. A row that starts exactly on a
        // closing, 17:00 UTC on a winter weekday, must get the next opening and not its own time
        // back.
        std::int64_t now;  // UTC
        std::int64_t next; // UTC
    } rows[] = {
        {"open: closes at 18:00 (17:00 UTC in winter)", week.c_str(), At(2026, 12, 16, 12, 34), At(2026, 12, 16, 17)},
        {"at the closing itself: the next opening", week.c_str(), At(2026, 12, 16, 17), At(2026, 12, 17, 7)},
        {"Friday evening: Saturday 09:00", week.c_str(), At(2026, 12, 18, 17, 30), At(2026, 12, 19, 8)},
        {"Saturday afternoon: Monday 08:00", week.c_str(), At(2026, 12, 19, 12), At(2026, 12, 21, 7)},
        {"closed dates are skipped", week.c_str(), At(2026, 12, 23, 17), At(2026, 12, 26, 8)},
        {"into summer time: Monday 08:00 CEST", week.c_str(), At(2026, 3, 28, 12), At(2026, 3, 30, 6)},
        {"in summer time", week.c_str(), At(2026, 10, 23, 16, 30), At(2026, 10, 24, 7)},
        {"into winter time: Monday 08:00 CET", week.c_str(), At(2026, 10, 24, 11), At(2026, 10, 26, 7)},
        // 02:30 does not exist on that Sunday: the clock jumps from 02:00 to 03:00, into the hours.
        {"an opening in the skipped hour happens at the jump", L"Sun 02:30-05:00", At(2026, 3, 28, 12),
         At(2026, 3, 29, 1)},
        // 02:30 comes twice: the first one closes, the jump back to 02:00 opens again.
        {"the repeated hour: first 02:30 CEST", L"Sun 00:00-02:30", At(2026, 10, 24, 23), At(2026, 10, 25, 0, 30)},
        {"the repeated hour: back to 02:00 CET", L"Sun 00:00-02:30", At(2026, 10, 25, 0, 30), At(2026, 10, 25, 1)},
        {"the repeated hour: 02:30 CET", L"Sun 00:00-02:30", At(2026, 10, 25, 1), At(2026, 10, 25, 1, 30)},
        {"adjoining ranges are no change", L"Mon 08:00-12:00, 12:00-13:00", At(2026, 12, 14, 8), At(2026, 12, 14, 12)},
    };
    Zone zone;
    for (const auto& row : rows) {
        const OpeningHours hours = Parse(row.text);
        const auto next = hours.NextChangeAfter(row.now, zone);
        // Stops the test here, since the lines below read the value and an empty optional has
        // none.
        ASSERT_TRUE(next.has_value()) << row.what;
        EXPECT_EQ(*next, row.next) << row.what << ": " << (*next - row.next) << " s off";
        // Besides the expected number, the result has to agree with IsOpenAt: the state differs at
        // the boundary and is still the old one a second earlier. A boundary that changes nothing,
        // such as 12:00 between two adjoining ranges, would fail here.
        EXPECT_NE(hours.IsOpenAt(*next, zone), hours.IsOpenAt(row.now, zone)) << row.what;
        EXPECT_EQ(hours.IsOpenAt(*next - 1, zone), hours.IsOpenAt(row.now, zone)) << row.what;
    }
}

// Two cases that look alike from outside but answer differently. Hours that cover the whole week
// are still limited, so a far-off time comes back; an OpeningHours without limits gives no time at
// all, and then there is nothing to set a timer for.
TEST(OpeningHoursClock, HoursThatNeverChangeAskToLookAgainAfterAYearAndNoHoursAskNothing) {
    Zone zone;
    const std::int64_t now = At(2026, 12, 16, 12);
    const auto always = Parse(L"Mon-Sun 00:00-24:00").NextChangeAfter(now, zone);
    ASSERT_TRUE(always.has_value());
    // Only a lower bound, so the exact moment of the next look may be chosen freely as long as it
    // is at least 365 days off.
    EXPECT_GE(*always, now + 365 * 86400);
    EXPECT_FALSE(OpeningHours().NextChangeAfter(now, zone).has_value());
}

// ---------------------------------------------------------------------------------------------
// The kiosk with opening hours and a fake clock

namespace {

// A kiosk on a clock that the timers move: logged in, idle, with operator a@srv online.
struct ClockedKiosk : KioskFixture {
    // Its time is in milliseconds counted from the start of the test; startMs turns that into the
    // UTC time of the clock.
    FakeTimers timers;
    std::int64_t startMs;
    // The order matters: settings, clock and timers have to be in place before FormCreate, which
    // already takes its settings from the registry. The login, the operator's contact and state 3
    // come last and bring the kiosk to the idle picture. Each test hands in its start as UTC
    // seconds.
    ClockedKiosk(std::int64_t nowUtc, std::map<std::wstring, RegValue> extra, TMarkupConfig c = Config())
        : KioskFixture(c, false), startMs(nowUtc * 1000) {
        for (auto& [name, value] : extra) registry.values[name] = value;
        clock.utcMs = startMs;
        clock.offset = CentralEurope;
        // The clock is set before the kiosk hears of the timer, so that a handler asking for the
        // time sees the moment of the firing and not that of the previous step. The lambda holds
        // this object's address, so the fixture has to stay where it was built.
        timers.fire = [this](int id) {
            clock.utcMs = startMs + timers.now;
            kiosk.OnTimer(id);
        };
        kiosk.SetTimers(&timers);
        kiosk.FormCreate();
        kiosk.FormShow();
        Login();
        Abook(Contact(L"a@srv", 1));
        State(3);
    }
    // The defaults, except that calls go to a list of users holding just "a". Whether a touch
    // finds somebody then depends on the status of a@srv alone.
    static TMarkupConfig Config() {
        TMarkupConfig c = DefaultConfig();
        c.iCallToType = ctUsersList;
        c.sCallTo = L"a";
        return c;
    }
    // Timers that fall due on the way fire inside Advance, each with the clock at its own time.
    // The clock is set once more afterwards because the wait may end later than the last firing,
    // or without one.
    void Wait(std::int64_t ms) {
        timers.Advance(ms);
        clock.utcMs = startMs + timers.now;
    }
    // Milliseconds left until the timer fires, or -1 when it is not running. The due times are
    // kept as absolute values of timers.now, hence the subtraction.
    std::int64_t DueIn(int id) const {
        auto it = timers.due.find(id);
        return it == timers.due.end() ? -1 : it->second - timers.now;
    }
    // Counts the calls the kiosk itself placed since the last Clear(). Accepting an invitation is
    // recorded as "accept()" and does not match the prefix.
    std::size_t CallsPlaced() const {
        return std::count_if(rec.calls.begin(), rec.calls.end(),
                             [](const std::wstring& c) { return c.rfind(L"call(", 0) == 0; });
    }
    // Compares whole lines; part of a message is not enough.
    bool Logged(const std::wstring& line) const {
        const auto m = Messages();
        return std::find(m.begin(), m.end(), line) != m.end();
    }
    // Walks back from the newest record, so it tells what the visitor sees now. It is empty when
    // no picture was set since the last Clear(), which a test can use to show that nothing was
    // redrawn.
    std::wstring LastPictures() const {
        for (auto it = rec.calls.rbegin(); it != rec.calls.rend(); ++it)
            if (it->rfind(L"pictures ", 0) == 0) return *it;
        return {};
    }
};

// With this week a kiosk started on Wednesday 2026-12-16 at 16:59 UTC is one minute from closing,
// which several tests below rely on.
const std::wstring kWeek = L"Mon-Fri 08:00-18:00; Sat 09:00-12:30; closed 2026-12-24, 2026-12-25";
// Pictures as FakeView records them: status 2 is green, buttons 1 call, 4 nobody, 5 closed.
const std::wstring kIdleCall = L"pictures 2 1", kIdleNobody = L"pictures 2 4", kIdleClosed = L"pictures 2 5";

} // namespace

TEST(OpeningHoursKiosk, TheKioskClosesAndOpensAtTheBoundaryOnOneTimer) {
    // Wednesday 17:59 local.
    ClockedKiosk k(At(2026, 12, 16, 16, 59), {{L"Opening Hours", TextValue(kWeek)}});
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Call);
    EXPECT_EQ(k.DueIn(kTimerOpeningHours), 60'000); // one timer, to 18:00
    // One millisecond short of the boundary, to catch a kiosk that closes early. Clear() then
    // empties the records, so that the picture and the message checked next can only stem from the
    // closing.
    k.Wait(59'999);
    EXPECT_FALSE(k.kiosk.Closed());
    k.Clear();
    k.Wait(1);
    EXPECT_TRUE(k.kiosk.Closed());
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Closed);
    EXPECT_EQ(k.LastPictures(), kIdleClosed);
    EXPECT_TRUE(k.Logged(L"Opening hours: closed"));
    // From 18:00 to 08:00 is 14 hours, or 50,400,000 ms. The kiosk sets its timer anew for each
    // boundary and does not wake in between to check.
    EXPECT_EQ(k.DueIn(kTimerOpeningHours), 14 * kHour * 1000); // to Thursday 08:00, nothing in between

    // Closed: a touch and a relayed "-call" place no call; the promo and an incoming call go on.
    k.Clear();
    k.kiosk.imgCallOrRejectClick();
    k.kiosk.WMKioskCall();
    EXPECT_EQ(k.CallsPlaced(), 0u);
    // One line for each refused attempt, and no others: both ways of asking for a call pass the
    // same check.
    EXPECT_EQ(k.Messages(), (Lines{L"Closed: outside opening hours", L"Closed: outside opening hours"}));
    EXPECT_TRUE(k.promo.visible);
    // The closed kiosk refuses only calls that start from its side; an invitation from an operator
    // is still accepted.
    k.Event(ev::OnInviteReceived, {L"{}"});
    EXPECT_NE(std::find(k.rec.calls.begin(), k.rec.calls.end(), L"accept()"), k.rec.calls.end());
    k.State(5);
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::HangUp); // a conference shows as always
    // Back to idle within the closed hours, the button has to return to the closed picture and not
    // to the call picture.
    k.State(3);
    EXPECT_EQ(k.LastPictures(), kIdleClosed);

    k.Clear();
    // The events above take no fake time, so the full 14 hours land exactly on Thursday 08:00.
    k.Wait(14 * kHour * 1000);
    EXPECT_FALSE(k.kiosk.Closed());
    EXPECT_EQ(k.LastPictures(), kIdleCall);
    EXPECT_TRUE(k.Logged(L"Opening hours: open"));
    k.kiosk.imgCallOrRejectClick();
    EXPECT_EQ(k.CallsPlaced(), 1u);
}

TEST(OpeningHoursKiosk, ClosedAtTheStartAndATimerLateOrMissingDoesNotLetACallThrough) {
    // Sunday noon: closed from the start, and the first picture of the idle kiosk says so.
    ClockedKiosk k(At(2026, 12, 20, 11), {{L"Opening Hours", TextValue(kWeek)}});
    EXPECT_TRUE(k.kiosk.Closed());
    EXPECT_EQ(k.LastPictures(), kIdleClosed);
    // The clock passes Monday 08:00 without the timer (a machine asleep): the touch looks again.
    k.timers.due.clear();
    // Sets the clock directly instead of through Wait(), which would work it out again from the
    // timers. Monday 07:00 UTC is 08:00 local, the first open moment.
    k.clock.utcMs = At(2026, 12, 21, 7) * 1000;
    k.kiosk.imgCallOrRejectClick();
    EXPECT_EQ(k.CallsPlaced(), 1u);
    // Set back to Sunday (the clock was changed): the kiosk closes when told so.
    k.clock.utcMs = At(2026, 12, 20, 11) * 1000;
    // Tells the kiosk that the clock was moved. Here no timer and no touch prompts it to look at
    // the hours again.
    k.kiosk.TimeChanged();
    EXPECT_TRUE(k.kiosk.Closed());
}

TEST(OpeningHoursKiosk, TextThatCannotBeReadIsLoggedAndTheKioskStaysOpen) {
    // Sunday 03:00 local lies outside the hours this text seems to mean, so being open here shows
    // that no part of it was applied.
    ClockedKiosk k(At(2026, 12, 20, 2), {{L"Opening Hours", TextValue(L"Mon-Fri 8-18")}});
    const auto m = k.Messages();
    EXPECT_NE(std::find_if(m.begin(), m.end(),
                           [](const std::wstring& l) {
                               // Start and end are checked apart, leaving the middle of the
                               // message to the parser: first what could not be read, then what
                               // the kiosk does about it.
                               return l.rfind(L"Opening Hours: \"8\" is no time", 0) == 0 &&
                                      l.ends_with(L"; the kiosk is open at all hours");
                           }),
              m.end());
    EXPECT_FALSE(k.kiosk.Closed());
    // Without limits there is no boundary to wait for, so no timer runs.
    EXPECT_EQ(k.DueIn(kTimerOpeningHours), -1);
    k.kiosk.imgCallOrRejectClick();
    EXPECT_EQ(k.CallsPlaced(), 1u);
}

// ---------------------------------------------------------------------------------------------
// "Nobody is available"

TEST(NobodyAvailable, ACallThatFindsNobodyShowsThePictureForItsSeconds) {
    const struct {
        const char* what;
        std::map<std::wstring, RegValue> settings;
        bool relayed; // "-call" instead of a touch
        // How long the picture stays; 0 means it must not appear at all.
        std::int64_t shownMs;
    } rows[] = {
        {"a touch, default 10 s", {}, false, 10'000},
        {"a relayed -call", {}, true, 10'000},
        {"3 s", {{L"No operator seconds", DwordValue(3)}}, false, 3'000},
        {"0: off", {{L"No operator seconds", DwordValue(0)}}, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ClockedKiosk k(At(2026, 12, 16, 12), row.settings);
        k.Abook(Contact(L"a@srv", 2)); // a is away: nobody to call
        // Removes the pictures of the start-up. Without this the row with 0 seconds could not
        // expect an empty LastPictures().
        k.Clear();
        row.relayed ? k.kiosk.WMKioskCall() : k.kiosk.imgCallOrRejectClick();
        EXPECT_EQ(k.CallsPlaced(), 0u);
        EXPECT_EQ(k.Messages(), (Lines{L"\"kiosk7\" call to \"\": No available operators"})); // as ever
        // Switched off, the failed call is still logged, but the button keeps its face and nothing
        // is redrawn.
        if (row.shownMs == 0) {
            EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Call);
            EXPECT_EQ(k.LastPictures(), L"");
            continue;
        }
        EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::NobodyAvailable);
        EXPECT_EQ(k.LastPictures(), kIdleNobody);
        // An ASSERT, because back() on an empty list is undefined.
        ASSERT_FALSE(k.view.readerScreens.empty()); // a screen reader hears it too
        EXPECT_EQ(k.view.readerScreens.back(), (ReaderScreen{L"Nobody is available", true, L"Ready"}));
        // Both sides of the end: with 3 seconds the picture is still there after 2,999 ms and gone
        // at 3,000.
        k.Wait(row.shownMs - 1);
        EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::NobodyAvailable);
        k.Wait(1);
        EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Call);
        EXPECT_EQ(k.LastPictures(), kIdleCall);
    }
}

TEST(NobodyAvailable, ATouchDuringThePictureTriesAgain) {
    ClockedKiosk k(At(2026, 12, 16, 12), {});
    k.Abook(Contact(L"a@srv", 2));
    k.kiosk.imgCallOrRejectClick();
    k.Wait(5'000);
    k.kiosk.imgCallOrRejectClick(); // nobody again: the picture's time starts anew
    // Now 14,999 ms after the first touch and 9,999 after the second. Had the first timer kept its
    // time, the picture would have ended at 10,000.
    k.Wait(9'999);
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::NobodyAvailable);
    k.Abook(Contact(L"a@srv", 1)); // a is back
    k.kiosk.imgCallOrRejectClick();
    EXPECT_EQ(k.CallsPlaced(), 1u);
    // A call that goes through ends the picture and its timer at once, before the connection
    // reports a new state. A timer left running would fire in the middle of the call.
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Call);
    EXPECT_EQ(k.DueIn(kTimerNobody), -1);
    k.State(4);
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::HangUp);
}

TEST(NobodyAvailable, ClosedWinsAndALostConnectionEndsThePicture) {
    ClockedKiosk k(At(2026, 12, 16, 16, 59), {{L"Opening Hours", TextValue(kWeek)}});
    k.Abook(Contact(L"a@srv", 2));
    k.kiosk.imgCallOrRejectClick();
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::NobodyAvailable);
    k.Wait(60'000); // 18:00 within the picture's seconds
    EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Closed);
    k.Wait(10'000);
    EXPECT_EQ(k.LastPictures(), kIdleClosed);

    ClockedKiosk lost(At(2026, 12, 16, 12), {});
    lost.Abook(Contact(L"a@srv", 2));
    lost.kiosk.imgCallOrRejectClick();
    // State 1 means connecting again. The picture has to go together with its timer, so that when
    // the connection returns the button offers a call and does not take up the old picture.
    lost.State(1);
    EXPECT_EQ(lost.kiosk.CallButtonFace(), ButtonFace::Connecting);
    EXPECT_EQ(lost.DueIn(kTimerNobody), -1);
    lost.State(3);
    EXPECT_EQ(lost.kiosk.CallButtonFace(), ButtonFace::Call);
}

// ---------------------------------------------------------------------------------------------
// The visitor's language

TEST(VisitorLanguage, EveryLanguageHasEveryTextAndEnglishIsAsItWas) {
    // Goes through every language and every value below VisitorText::Count, so a text added before
    // Count is checked without touching this test. A failure prints the text's number in the enum.
    for (int language = 0; language < LanguageCount(); ++language)
        for (int t = 0; t < static_cast<int>(VisitorText::Count); ++t) {
            EXPECT_TRUE(HasVisitorString(language, static_cast<VisitorText>(t)))
                << ToUtf8(std::wstring(LanguageCode(language))) << " lacks text " << t;
            EXPECT_FALSE(VisitorString(language, static_cast<VisitorText>(t)).empty());
        }
    // The built-in English pictures keep their labels; the accessible names are as announced.
    const std::pair<VisitorText, const wchar_t*> english[] = {
        {VisitorText::PictureConnecting, L"Connecting\u2026"}, {VisitorText::PictureCall, L"Call"},
        {VisitorText::PictureCalling, L"Calling\u2026"},       {VisitorText::PictureReject, L"End call"},
        {VisitorText::NameCall, L"Call an operator"},          {VisitorText::NameHangUp, L"Hang up"},
        {VisitorText::NameConnecting, L"Connecting, please wait"}, {VisitorText::NameClosed, L"Closed"},
        {VisitorText::NameNobody, L"Nobody is available"},
    };
    for (const auto& [text, expected] : english) EXPECT_EQ(VisitorString(kEnglish, text), expected);
    EXPECT_EQ(LanguageCode(kEnglish), L"en");
}

TEST(VisitorLanguage, TheSettingWinsOverTheDisplayLanguage) {
    const int de = FindLanguage(L"de");
    // The rows below compare with this place in the table, so the test stops if German is not
    // found after the first entry.
    ASSERT_GT(de, 0);
    const struct {
        const wchar_t* setting;
        // A Windows language identifier: the low ten bits name the language, the rest the region.
        // 0x0407 and 0x0C07 both leave 0x07, German, which is why Austria needs no entry of its
        // own.
        std::uint16_t display;
        int language;
        // A note is expected only when the setting names an unknown language. An empty setting, or
        // a display language without a table, falls back silently; case and surrounding blanks in
        // the setting do not matter.
        bool note;
    } rows[] = {
        {L"", 0x0407, de, false},        // de-DE
        {L"", 0x0C07, de, false},        // de-AT: German all the same
        {L"", 0x040C, kEnglish, false},  // fr-FR: no table, English
        {L"", 0x0409, kEnglish, false},
        {L"en", 0x0407, kEnglish, false},
        {L" DE ", 0x0409, de, false},
        {L"fr", 0x0407, de, true},       // unknown: the system's, and a line says so
        {L"fr", 0x0409, kEnglish, true},
    };
    for (const auto& row : rows) {
        const LanguageChoice choice = ChooseLanguage(row.setting, row.display);
        EXPECT_EQ(choice.language, row.language) << ToUtf8(row.setting) << " " << row.display;
        EXPECT_EQ(!choice.note.empty(), row.note) << ToUtf8(choice.note);
    }
    // Fixes the whole line, including the list of known codes, so this text has to follow when a
    // language is added.
    EXPECT_EQ(ChooseLanguage(L"fr", 0x0407).note,
              L"Language: unknown language \"fr\" (known: en, de); using the system's (de)");
}

TEST(VisitorLanguage, TheKioskTellsTheWindowItsLanguageAndNamesTheButtonInIt) {
    const int de = FindLanguage(L"de");
    // The name of each face, in German by the display language.
    ClockedKiosk k(At(2026, 12, 16, 16, 59), {{L"Opening Hours", TextValue(kWeek)}});
    EXPECT_EQ(k.view.language, kEnglish);
    EXPECT_EQ(k.kiosk.CallButtonName(), L"Call an operator");

    KioskFixture g(KioskFixture::DefaultConfig(), false);
    // Has to be set before FormCreate, which chooses the language: the window knows it right
    // afterwards, and the button has its German name before any connection.
    g.view.displayLanguage = 0x0407;
    g.kiosk.FormCreate();
    EXPECT_EQ(g.view.language, de);
    EXPECT_EQ(g.kiosk.CallButtonName(), L"Verbindung wird aufgebaut, bitte warten");
    g.kiosk.FormShow();
    g.State(3);
    EXPECT_EQ(g.kiosk.CallButtonName(), L"Mitarbeiter anrufen");
    EXPECT_EQ(g.view.readerScreens.back(), (ReaderScreen{L"Mitarbeiter anrufen", true, L"Bereit"}));
    g.State(4);
    EXPECT_EQ(g.kiosk.CallButtonName(), L"Auflegen");

    KioskFixture e(KioskFixture::DefaultConfig(), false);
    e.view.displayLanguage = 0x0407;
    // The setting goes against the German display language and wins, this time through the
    // registry and the whole kiosk.
    e.registry.values[L"Language"] = TextValue(L"en");
    e.kiosk.FormCreate();
    EXPECT_EQ(e.view.language, kEnglish);

    // Each face's name, in English.
    const std::pair<ButtonFace, const wchar_t*> names[] = {
        {ButtonFace::Call, L"Call an operator"}, {ButtonFace::HangUp, L"Hang up"},
        {ButtonFace::Connecting, L"Connecting, please wait"}, {ButtonFace::Closed, L"Closed"},
        {ButtonFace::NobodyAvailable, L"Nobody is available"}};
    ClockedKiosk n(At(2026, 12, 16, 12), {});
    n.Abook(Contact(L"a@srv", 2));
    // Brings kiosk n to a face. It has no opening hours and cannot close, so that case does
    // nothing and the loop uses k instead. Nobody goes through state 3 first, because the row
    // before left n connecting and a touch looks for an operator from idle; a@srv is away, so none
    // is found.
    auto Reach = [&](ButtonFace face) {
        switch (face) {
        case ButtonFace::Call: n.State(3); break;
        case ButtonFace::HangUp: n.State(5); break;
        case ButtonFace::Connecting: n.State(1); break;
        case ButtonFace::Closed: break;
        case ButtonFace::NobodyAvailable: n.State(3); n.kiosk.imgCallOrRejectClick(); break;
        }
    };
    for (const auto& [face, name] : names) {
        if (face == ButtonFace::Closed) {
            // Makes sure that k was still open, so the name checked next comes from passing 18:00
            // and not from the start.
            EXPECT_EQ(k.kiosk.CallButtonFace(), ButtonFace::Call);
            k.Wait(60'000);
            EXPECT_EQ(k.kiosk.CallButtonName(), name);
            continue;
        }
        Reach(face);
        EXPECT_EQ(n.kiosk.CallButtonFace(), face);
        EXPECT_EQ(n.kiosk.CallButtonName(), name);
    }
}

#ifdef KIOSK_SOURCE_DIR
// The built-in button pictures of every language are drawn and listed (scripts/gen-images after
// adding a language), under the identifiers the window asks for: 111 + 100 x the language's place
// + the button's place in ButtonPicture.
TEST(VisitorLanguage, EveryLanguageHasItsButtonPicturesListed) {
    std::ifstream rc(KIOSK_SOURCE_DIR "/app/res/buttons.rc");
    ASSERT_TRUE(rc) << "app/res/buttons.rc not found: run scripts/gen-images";
    std::map<int, std::string> listed;
    std::string line;
    // The delimiter re is needed because the pattern itself contains a closing bracket followed by
    // a quote, which would end a plain raw string. Lines of any other form, such as comments, are
    // skipped.
    const std::regex row(R"re(^(\d+) RCDATA "([^"]+)"$)re");
    for (std::smatch m; std::getline(rc, line);)
        if (std::regex_match(line, m, row)) listed[std::stoi(m[1])] = m[2];
    // The order has to match the buttons' places in ButtonPicture, as the index goes into the
    // identifier.
    const char* const names[] = {"btn_connecting", "btn_call", "btn_calling", "btn_reject", "btn_nobody", "btn_closed"};
    for (int language = 0; language < LanguageCount(); ++language) {
        const std::string code = ToUtf8(std::wstring(LanguageCode(language)));
        for (int button = 0; button < 6; ++button) {
            // The language at place 1 and button 3 give 111 + 100 + 3 = 214, the end call picture.
            // Steps of 100 keep the six pictures of one language clear of the next.
            const int id = 111 + 100 * language + button;
            // English pictures lie directly in res, those of other languages in a folder named
            // after the language's code.
            const std::string expected = (language == kEnglish ? "res/" : "res/" + code + "/") + names[button] + ".png";
            EXPECT_EQ(listed[id], expected) << code << " " << names[button];
            // A listed name is not enough: the picture itself has to exist and open.
            EXPECT_TRUE(std::ifstream(std::string(KIOSK_SOURCE_DIR "/app/") + expected).good()) << expected;
        }
    }
    // Looking up an identifier above adds an empty entry if it was missing, so by now all expected
    // ones are in the map. A different size therefore means additional entries, such as those of a
    // language that was removed.
    EXPECT_EQ(listed.size(), static_cast<size_t>(6 * LanguageCount()));
}
#endif
