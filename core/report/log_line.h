#pragma once
// One line of a session log (the kiosk's or the guard's), read back for the usage report.
//
// The kiosk writes (base/session_log.h): "NNNNN - [<short date> <long time>] <message>", with the
// date and time in the user's regional formats, an empty line and the "New session" separator
// before a process's first line, and "      | " before each continuation of a multi-line message.
// Which messages mean what is decided here, once, from the texts of kiosk/kiosk_events.cpp,
// kiosk/kiosk_calling.cpp, kiosk/kiosk_unattended.cpp and guard/guard.cpp; docs/report.md lists them.
// Everything here works on the file's bytes (the ANSI code page) and never throws.
#include <cstdint>
#include <string_view>

namespace kiosk::report {

// Local civil time, seconds since 1970-01-01 00:00 on the terminal's own clock (no time zone).
using LocalTime = std::int64_t;
inline constexpr LocalTime kSecondsPerDay = 86400;

// Days since 1970-01-01 of a civil date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
// 0 Monday ... 6 Sunday.
int Weekday(std::int64_t days);
inline std::int64_t DayOf(LocalTime t) { return t >= 0 ? t / kSecondsPerDay : (t - kSecondsPerDay + 1) / kSecondsPerDay; }

// The order of a numeric short date's fields.
enum class DateOrder { Unknown, MonthDayYear, DayMonthYear, YearMonthDay };

// A time stamp's numbers before the date order is known: "3/14/2024 2:05:09 PM" gives
// {3, 14, 2024}, 14:05:09. A date with the year first ("2024-03-14") is recognised by its
// four-digit first field; two-digit years are read as 20yy.
struct RawStamp {
    int field[3] = {0, 0, 0};
    int hour = 0, minute = 0, second = 0;
    bool yearFirst = false;
};

// Parses the text between the brackets. False when it is no date and time.
bool ParseStamp(std::string_view text, RawStamp& out);
// What the stamp tells about the order: DayMonthYear when its first field is above 12,
// MonthDayYear when its second is, YearMonthDay for a year first, Unknown otherwise.
DateOrder OrderEvidence(const RawStamp& stamp);
// The years a kiosk's log can carry. A date outside is no date: a hostile or damaged log must not
// stretch the report over millennia (its figures are kept per day).
inline constexpr int kFirstYear = 2000, kLastYear = 2099;
// The stamp as local time under `order` (Unknown reads as MonthDayYear). False when the date or
// time is impossible under that order.
bool ToLocalTime(const RawStamp& stamp, DateOrder order, LocalTime& out);

enum class LineKind : std::uint8_t {
    Unreadable,   // neither a numbered line, a continuation, an empty line nor the separator
    Empty,
    Separator,    // " ===... New session ===... "
    Continuation, // "      | ..." (the rest of a multi-line message)
    Other,        // a numbered line whose message the report does not use

    // The kiosk's lines
    ControlStarted,      // OnXAfterStart
    StartFailed,         // OnXStartFail
    StateChange,         // a = previous state, b = new state
    ServerConnected,
    ServerDisconnected,
    Login,               // text = the details (JSON)
    Logout,
    LoginError,          // a = code
    CallingNotice,       // text = the operator called
    NobodyNotice,        // "... call to \"\": No available operators"
    NotAvailableNotice,  // text = the operator
    SequenceAttempt,     // a = attempt, b = of how many
    SequenceNoAnswer,    // the kiosk hangs up a call that rang too long
    SequenceEnded,       // a = SequenceEnd
    RejectReceived,      // text = the details (JSON)
    InviteReceived,      // text = the details (JSON)
    ConferenceCreated,   // text = the details (JSON)
    ConferenceDeleted,
    ChatMessage,         // text = the sender; a = 1 for a group chat
    AppException,
    Reconnect,
    SettingsRestart,     // "Settings stored: restarting"
    Crash,               // "Unhandled exception 0x...", a = the code

    // The guard's lines
    GuardStarted,
    GuardKioskStarted,   // a = process
    GuardKioskFound,     // a kiosk window was found (again)
    GuardKioskGone,      // the window is gone / a process ended before its window
    GuardKioskHung,      // "... does not answer" (only the first such line of a hang)
    GuardKioskEnded,     // the guard ended a hung or window-less kiosk
    GuardRestarting,     // "... restarting it (restart N in a row)", a = N
    GuardKioskExited,    // a = exit code
    GuardStartFailed,
    GuardTerminated,     // the kiosk was ended by -terminate on purpose
    GuardResumed,
    GuardStopped,
};

// Why a "Continue calling" sequence ended.
enum class SequenceEnd : std::uint8_t {
    Answered, VisitorHungUp, NewCall, IncomingCall, CallEnded, NoLongerCalling, NobodyLeft, AllCallsMade,
    CallFailed, HangUpFailed, Other
};

struct LogLine {
    LineKind kind = LineKind::Unreadable;
    std::uint64_t number = 0; // the line's number in its process
    RawStamp stamp;
    std::int64_t a = 0, b = 0;
    std::string_view text;    // points into the parsed line
};

// Parses one line (without its CR LF). `line` must outlive the result's text.
LogLine ParseLogLine(std::string_view line);

// The JSON string field `name` of a details text, looked for textually ("name": "value"), without
// unescaping; empty when absent. Enough for the identifiers the control puts there.
std::string_view JsonStringField(std::string_view details, std::string_view name);

} // namespace kiosk::report
