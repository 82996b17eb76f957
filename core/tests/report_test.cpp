// The usage report's reading of session logs: time stamps in the users' formats, the calls'
// outcomes, time logged in and outages, rotated and damaged logs.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "report/log_reader.h"
#include "report/report_html.h"
#include "report/report_run.h"

using namespace kiosk::report;
namespace fs = std::filesystem;

namespace {

// Gives whole seconds counted from the same day zero as DaysFromCivil, so two results can be
// subtracted to get a duration. At(2024, 3, 14, 9, 10) is that day's number times kSecondsPerDay
// plus 32400 + 600. The parts are added as they are, without a range check and without a time
// zone.
LocalTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DaysFromCivil(y, mo, d) * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

// ---------------------------------------------------------------------------------------------
// Time stamps

struct StampRow {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique within the
    // suite and made of letters and digits, without spaces or dots.
    const char* name;
    const char* text;
    DateOrder order; // the order the file is read with
    // What the text proves by itself, whichever order the file is read with. In 14.03.2024 the 14
    // cannot be a month, so the day comes first; 04/03/2024 fits both orders and gives Unknown; a
    // leading four-digit year gives YearMonthDay.
    DateOrder evidence;
    LocalTime expected; // -1: not a valid time under `order`
};

class Stamps : public ::testing::TestWithParam<StampRow> {};

// Goes through the reader's three steps: ParseStamp splits the text without deciding which number
// is the day, OrderEvidence says what the numbers prove, and ToLocalTime applies an order and
// checks the calendar. A date that does not exist, such as 29.02.2023, therefore has to pass the
// first step and fail in the last.
TEST_P(Stamps, ReadsTheUsersFormats) {
    const StampRow& row = GetParam();
    RawStamp stamp;
    // An ASSERT, because the checks below read the stamp that this call fills in.
    ASSERT_TRUE(ParseStamp(row.text, stamp)) << row.text;
    EXPECT_EQ(OrderEvidence(stamp), row.evidence);
    LocalTime t = 0;
    const bool ok = ToLocalTime(stamp, row.order, t);
    // Below zero is only a marker for "must be refused"; t is not looked at in that case, so a row
    // makes no claim about what a failed conversion leaves in it.
    if (row.expected < 0) {
        EXPECT_FALSE(ok);
    } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(t, row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Report, Stamps,
    ::testing::Values(
        StampRow{"UsAfternoon", "3/14/2024 2:05:09 PM", DateOrder::MonthDayYear, DateOrder::MonthDayYear, At(2024, 3, 14, 14, 5, 9)},
        StampRow{"UsMidnight", "3/4/2024 12:00:01 AM", DateOrder::MonthDayYear, DateOrder::Unknown, At(2024, 3, 4, 0, 0, 1)},
        StampRow{"UsNoon", "3/4/2024 12:30:00 PM", DateOrder::MonthDayYear, DateOrder::Unknown, At(2024, 3, 4, 12, 30)},
        StampRow{"German", "14.03.2024 14:05:09", DateOrder::DayMonthYear, DateOrder::DayMonthYear, At(2024, 3, 14, 14, 5, 9)},
        StampRow{"British", "04/03/2024 09:05:09", DateOrder::DayMonthYear, DateOrder::Unknown, At(2024, 3, 4, 9, 5, 9)},
        StampRow{"Iso", "2024-03-04 09:05:09", DateOrder::MonthDayYear, DateOrder::YearMonthDay, At(2024, 3, 4, 9, 5, 9)},
        StampRow{"TwoDigitYear", "14.03.24 7:05:09", DateOrder::DayMonthYear, DateOrder::DayMonthYear, At(2024, 3, 14, 7, 5, 9)},
        StampRow{"DottedPm", "3/14/2024 11:05:09 p.m.", DateOrder::MonthDayYear, DateOrder::MonthDayYear, At(2024, 3, 14, 23, 5, 9)},
        StampRow{"NoSeconds", "2024-03-04 09:05", DateOrder::Unknown, DateOrder::YearMonthDay, At(2024, 3, 4, 9, 5)},
        StampRow{"LeapDay", "29.02.2024 10:00:00", DateOrder::DayMonthYear, DateOrder::DayMonthYear, At(2024, 2, 29, 10)},
        StampRow{"NoLeapDay", "29.02.2023 10:00:00", DateOrder::DayMonthYear, DateOrder::DayMonthYear, -1},
        StampRow{"DayAsMonth", "14.03.2024 10:00:00", DateOrder::MonthDayYear, DateOrder::DayMonthYear, -1},
        StampRow{"BeforeTheKiosk", "1999-12-31 10:00:00", DateOrder::YearMonthDay, DateOrder::YearMonthDay, -1},
        StampRow{"FarFuture", "9999-12-31 10:00:00", DateOrder::YearMonthDay, DateOrder::YearMonthDay, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// These fail in ParseStamp already, before an order of day and month matters: a part of the date
// or the time of day is absent, an hour or minute is out of range, 13 stands beside PM, or a
// number has too many or too few digits, as in the three-digit year 202.
TEST(Report, StampsThatAreNoTimes) {
    for (const char* text : {"", "yesterday", "3/14 2:05", "3/14/2024", "3/14/2024 25:00:00", "3/14/2024 10:61:00",
                             "3/14/2024 13:00:00 PM", "123456/1/2024 1:00:00", "1/2/3/4/5/6/7", "3/14/202 1:00:00"}) {
        RawStamp stamp;
        EXPECT_FALSE(ParseStamp(text, stamp)) << text;
    }
}

TEST(Report, CalendarRoundTripAndWeekday) {
    // Day numbers on both sides of zero, since the conversion has to round down for negative days
    // too. The last one is large, to cover the far end of the calendar.
    for (std::int64_t day : {-1000, -1, 0, 59, 60, 11016, 19797, 2932896}) {
        int y, m, d;
        CivilFromDays(day, y, m, d);
        EXPECT_EQ(DaysFromCivil(y, m, d), day);
    }
    // Weekdays count from Monday = 0, so Thursday is 3 and Sunday would be 6. Whatever groups
    // calls by weekday depends on this numbering.
    EXPECT_EQ(Weekday(DaysFromCivil(2024, 3, 14)), 3); // a Thursday
    EXPECT_EQ(Weekday(DaysFromCivil(2024, 3, 18)), 0); // a Monday
    // One second before day zero belongs to day -1. A plain integer division would round toward
    // zero and put it in day 0.
    EXPECT_EQ(DayOf(-1), -1);
}

// ---------------------------------------------------------------------------------------------
// Lines

struct LineRow {
    const char* text;
    LineKind kind;
    // What the two numbers mean depends on the kind: old and new state for a state change, attempt
    // and total for a sequence attempt, 1 in a for a group chat, otherwise a code, a process
    // number or a restart count. A kind that carries no number leaves both at 0. They are 64 bits
    // wide because a code such as 0xC0000005 does not fit a signed 32-bit integer.
    std::int64_t a, b;
    // The text taken out of the line: the peer's address for call and chat lines, the raw JSON for
    // a reject, and empty for the other kinds.
    const char* value;
};

// Separates lines that are merely unknown from damaged ones. A line with a good number and stamp
// but an unfamiliar or empty message is Other; Unreadable is kept for a broken number, stamp or
// bracket, and for a known message whose numbers are absent. The callee in a calling notice runs
// from the first "calling to" up to the last quote, so a name that itself holds quotes stays
// whole. The guard's gone, hung and ended lines name a process, but it is not passed on: a stays
// 0.
TEST(Report, LinesTheKioskAndTheGuardWrite) {
    const LineRow rows[] = {
        {"", LineKind::Empty, 0, 0, ""},
        {" ============================= New session ============================= ", LineKind::Separator, 0, 0, ""},
        {"      | second line of a chat", LineKind::Continuation, 0, 0, ""},
        {"00007 - [2024-03-04 09:05:09] OnXChangeState: prevState=3 (Normal), newState=4 (Wait)", LineKind::StateChange, 3, 4, ""},
        {"00007 - [2024-03-04 09:05:09] OnXChangeState: prevState=-1 (Unknown), newState=7 (Unknown)", LineKind::StateChange, -1, 7, ""},
        {"00008 - [2024-03-04 09:05:09] \"kiosk7\" calling to \"op1@srv\"", LineKind::CallingNotice, 0, 0, "op1@srv"},
        {"00008 - [2024-03-04 09:05:09] \"a\" calling to \"b\" calling to \"c\"", LineKind::CallingNotice, 0, 0, "b\" calling to \"c"},
        {"00009 - [2024-03-04 09:05:09] \"kiosk7\" call to \"\": No available operators", LineKind::NobodyNotice, 0, 0, ""},
        {"00010 - [2024-03-04 09:05:09] User is not available: op2@srv", LineKind::NotAvailableNotice, 0, 0, "op2@srv"},
        {"00011 - [2024-03-04 09:05:09] Continue calling: attempt 2 of 5, ring limit 15 s", LineKind::SequenceAttempt, 2, 5, ""},
        {"00012 - [2024-03-04 09:05:09] Continue calling: no answer within 15 s, hanging up", LineKind::SequenceNoAnswer, 0, 0, ""},
        {"00013 - [2024-03-04 09:05:09] Continue calling: ended, hung up by the visitor", LineKind::SequenceEnded,
         static_cast<std::int64_t>(SequenceEnd::VisitorHungUp), 0, ""},
        {"00013 - [2024-03-04 09:05:09] Continue calling: ended, 5 calls made", LineKind::SequenceEnded,
         static_cast<std::int64_t>(SequenceEnd::AllCallsMade), 0, ""},
        {"00014 - [2024-03-04 09:05:09] OnIncomingChatMessage: op1@srv, \"Op, One\"; \"hi, there\"", LineKind::ChatMessage, 0, 0, "op1@srv"},
        {"00014 - [2024-03-04 09:05:09] OnIncomingGroupChatMessage: g@srv, \"G\"; \"x\"", LineKind::ChatMessage, 1, 0, "g@srv"},
        {"00015 - [2024-03-04 09:05:09] OnRejectReceived: {\"reason\":\"noAnswer\"}", LineKind::RejectReceived, 0, 0, "{\"reason\":\"noAnswer\"}"},
        {"00016 - [2024-03-04 09:05:09] OnXLoginError: errorCode=3; ", LineKind::LoginError, 3, 0, ""},
        {"00017 - [2024-03-04 09:05:09] Unhandled exception 0xC0000005; crash dump written to x.dmp", LineKind::Crash, 0xC0000005, 0, ""},
        {"00018 - [2024-03-04 09:05:09] OnDetailInfo: {}", LineKind::Other, 0, 0, ""},
        {"00019 - [2024-03-04 09:05:09] ", LineKind::Other, 0, 0, ""},
        {"00001 - [2024-03-04 09:05:09] Kiosk started, process 4242", LineKind::GuardKioskStarted, 4242, 0, ""},
        {"00002 - [2024-03-04 09:05:09] The kiosk window (process 4242) is gone; restart in 5 s unless it comes back", LineKind::GuardKioskGone, 0, 0, ""},
        {"00003 - [2024-03-04 09:05:09] The kiosk has been gone for 5 s: restarting it (restart 2 in a row)", LineKind::GuardRestarting, 2, 0, ""},
        {"00004 - [2024-03-04 09:05:09] Kiosk process 4242 ended with exit code 0xC0000005", LineKind::GuardKioskExited, 0xC0000005, 0, ""},
        {"00005 - [2024-03-04 09:05:09] The kiosk (process 9) has not answered for 60 s: ending it", LineKind::GuardKioskEnded, 0, 0, ""},
        {"00006 - [2024-03-04 09:05:09] The kiosk window (process 9) does not answer", LineKind::GuardKioskHung, 0, 0, ""},
        // Damaged lines
        {"00007 - [2024-03-04 09:05:09] OnXChangeState: prevState=, newState=", LineKind::Unreadable, 0, 0, ""},
        {"00007 - [not a time] OnLogin: {}", LineKind::Unreadable, 0, 0, ""},
        {"00007 [2024-03-04 09:05:09] OnLogin: {}", LineKind::Unreadable, 0, 0, ""},
        {"00007 - [2024-03-04 09:0", LineKind::Unreadable, 0, 0, ""},
        {"\x01\xff\xfe garbage", LineKind::Unreadable, 0, 0, ""},
    };
    // The checks go on after a failing row, so each one prints the row's text to show which line
    // was misread.
    for (const LineRow& row : rows) {
        const LogLine line = ParseLogLine(row.text);
        EXPECT_EQ(line.kind, row.kind) << row.text;
        EXPECT_EQ(line.a, row.a) << row.text;
        EXPECT_EQ(line.b, row.b) << row.text;
        EXPECT_EQ(line.text, row.value) << row.text;
    }
}

TEST(Report, JsonStringFieldOfDetails) {
    EXPECT_EQ(JsonStringField(R"({"event":"x","peerId":"op1@srv"})", "peerId"), "op1@srv");
    // A longer key with the same beginning must not match, and blanks around the colon are
    // allowed.
    EXPECT_EQ(JsonStringField(R"({"peerIdX":"a", "peerId" : "b"})", "peerId"), "b");
    // A value that is not a string gives the empty string, the same result as for a string that
    // never ends, so a caller cannot tell these cases from an empty value.
    EXPECT_EQ(JsonStringField(R"({"peerId":5})", "peerId"), "");
    EXPECT_EQ(JsonStringField(R"({"peerId":"unterminated)", "peerId"), "");
    // The escaped quote does not end the value, and the escape is not decoded: the result is the
    // four characters a, backslash, quote, b.
    EXPECT_EQ(JsonStringField(R"({"peerId":"a\"b"})", "peerId"), "a\\\"b");
}

// ---------------------------------------------------------------------------------------------
// Logs on disk

class TempFolder {
public:
    // Each instance gets a folder of its own. The random number keeps test processes that run at
    // the same time apart, and the counter keeps instances within one process apart.
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::path(::testing::TempDir()) /
                ("kiosk-report-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    // Uses the overload that reports through an error code, because an exception leaving a
    // destructor would end the whole test run. A folder that cannot be removed is left behind
    // without failing the test.
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // The relative path may name folders that do not exist yet; they are created. Since a terminal
    // takes its name from the folder of its log, this path also decides the name the report shows.
    fs::path Write(const std::string& relative, const std::string& bytes) const {
        const fs::path file = path_ / relative;
        fs::create_directories(file.parent_path());
        // Binary mode keeps the bytes as given; in text mode Windows would turn the "\r\n" of a
        // log into "\r\r\n". The stream is a temporary, so the file is flushed and closed at the
        // end of this statement, before a test reads it.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A session as the kiosk writes it: the separator, then numbered lines "HH:MM:SS message" of one
// ISO date (a row may begin with its own date: "2024-03-15 00:00:10 ...").
std::string Session(const std::string& date, const std::vector<std::string>& rows, int first = 1,
                    bool separator = true) {
    std::string out;
    if (separator) out += "\r\n ============================= New session ============================= \r\n";
    int n = first;
    for (const std::string& row : rows) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", n++);
        // In "09:00:00 text" the characters at 4 and 7 are digits, so dashes there can only come
        // from a row that starts with its own date. The length is tested first to keep the
        // indexing in range.
        const bool dated = row.size() > 10 && row[4] == '-' && row[7] == '-';
        // A dated row gives its first 19 characters, "2024-03-15 00:00:10", and an undated one its
        // first 8 behind the session's date. The time therefore has to be written with two-digit
        // hours.
        const std::string stamp = dated ? row.substr(0, 19) : date + " " + row.substr(0, 8);
        // Skips the stamp and the one blank after it: 19 + 1 characters or 8 + 1.
        const std::string message = dated ? row.substr(20) : row.substr(9);
        out += std::string(number) + " - [" + stamp + "] " + message + "\r\n";
    }
    return out;
}

// The normal start, which ends in state 3 at 08:00:03. Sums in the tests below rest on these
// times, such as the first 3 seconds not logged in, and the four rows count toward the line
// numbers of unreadable lines.
const std::string kLoggedIn[] = {"08:00:00 OnXAfterStart: ==============================================",
                                 "08:00:01 OnXChangeState: prevState=0 (None), newState=1 (Connect)",
                                 "08:00:02 OnXChangeState: prevState=1 (Connect), newState=2 (Login)",
                                 "08:00:03 OnXChangeState: prevState=2 (Login), newState=3 (Normal)"};

// The rows passed in follow the login, so their times should not be earlier than 08:00:03. A
// session built without this helper starts without being logged in, which is how the tests write
// what follows a restart.
std::vector<std::string> LoggedInThen(std::vector<std::string> rows) {
    std::vector<std::string> all(std::begin(kLoggedIn), std::end(kLoggedIn));
    all.insert(all.end(), rows.begin(), rows.end());
    return all;
}

// Reads a folder in the two steps the program uses, collecting the files by terminal and then
// reading them. Problems found while collecting are dropped, so a test that cares about them has
// to call CollectTerminals itself. The fallback order does not affect logs made by Session, whose
// dates begin with the year.
Report ReadFolder(const fs::path& folder, Period period = {}) {
    std::vector<std::string> problems;
    return ReadLogs(CollectTerminals({folder}, {}, problems), period, DateOrder::MonthDayYear);
}

// ---------------------------------------------------------------------------------------------
// Calls

struct ExpectedCall {
    Outcome outcome;
    // Counts the operators actually rung. A notice that nobody is available adds none, so
    // NoOperator has 0, and a sequence that runs out of operators after its first ring has 1.
    // Calls that come in from an operator also have 0.
    int attempts;
    const char* answeredBy; // "" for none
    // The wait runs from the first calling notice to the change into state 5, across all attempts
    // of a sequence: first rung at 09:00:00 and answered by the second operator at 09:00:15 gives
    // 15, not 3. The conference runs from that change to the one out of state 5. Both are -1 where
    // there is nothing to measure; an incoming call has a conference but no wait.
    int answerSeconds, conferenceSeconds;
    // Set when a restart ended the conference, so its length is measured up to the last sign of
    // life instead of a hang-up.
    bool cut = false;
};

struct CallRow {
    const char* name;
    std::string kiosk;  // the kiosk's log
    // An empty string means that no guard log is written at all, not that an empty one is.
    std::string guard;  // the guard's log, if any
    std::vector<ExpectedCall> calls;
};

class CallOutcomes : public ::testing::TestWithParam<CallRow> {};

// Puts both logs into one folder, which makes them one terminal, and runs the real path from files
// to report. The guard's lines can then change how a call of the kiosk's log is measured.
TEST_P(CallOutcomes, FromTheKiosksLines) {
    const CallRow& row = GetParam();
    TempFolder tmp;
    tmp.Write("t1/VeltraneKiosk.exe.log", row.kiosk);
    if (!row.guard.empty()) tmp.Write("t1/VeltraneKioskGuard.exe.log", row.guard);
    const Report report = ReadFolder(tmp.path());
    ASSERT_EQ(report.terminals.size(), 1u);
    // A mistyped row would otherwise drop out quietly and show up only as a puzzling outcome.
    EXPECT_EQ(report.unreadable, 0u);
    const TerminalUsage& t = report.terminals[0];
    // Stops here if the counts differ, because the loop indexes both lists with the same i.
    ASSERT_EQ(t.calls.size(), row.calls.size());
    for (size_t i = 0; i < row.calls.size(); ++i) {
        const Call& got = t.calls[i];
        const ExpectedCall& want = row.calls[i];
        SCOPED_TRACE("call " + std::to_string(i));
        // Compares the names rather than the enum values, so a failure prints a readable outcome.
        EXPECT_STREQ(OutcomeName(got.outcome), OutcomeName(want.outcome));
        EXPECT_EQ(got.attempts, want.attempts);
        // The call stores an index into the report's shared list of operators, negative when
        // nobody answered. The test for a negative value must come before the lookup.
        EXPECT_EQ(got.answeredBy < 0 ? std::string() : report.operators[got.answeredBy], want.answeredBy);
        EXPECT_EQ(got.answerSeconds, want.answerSeconds);
        EXPECT_EQ(got.conferenceSeconds, want.conferenceSeconds);
        EXPECT_EQ(got.cutByRestart, want.cut);
    }
}

const std::string kCall = "\"kiosk7\" calling to \"op1@srv\"";
const std::string kNobody = "\"kiosk7\" call to \"\": No available operators";
const std::string kRing = "OnXChangeState: prevState=3 (Normal), newState=4 (Wait)";
const std::string kAnswer = "OnXChangeState: prevState=4 (Wait), newState=5 (Conference)";
const std::string kHangUp = "OnXChangeState: prevState=5 (Conference), newState=3 (Normal)";
// The same line is written whether the operator declined, the ring timed out or the visitor gave
// up. Only a line before it tells them apart: with OnRejectReceived or the sequence's "no answer"
// the call is NotAnswered, without either it is VisitorHungUp.
const std::string kRingEnd = "OnXChangeState: prevState=4 (Wait), newState=3 (Normal)";

// The two conference restarts differ only in the guard's log. Without it the conference from
// 09:00:05 ends at the kiosk's last line, 09:02:05, giving 120 s; with it the kiosk is known to
// have lived until 09:04:05, giving 240 s. The restart at 09:10:00 is never taken as the end. A
// ring cut off by a restart or by a drop to state 0 is Interrupted, not the visitor's doing. In
// Answered the wait is 12 s, up to the state change, although OnConferenceCreated came a second
// earlier.
INSTANTIATE_TEST_SUITE_P(
    Report, CallOutcomes,
    ::testing::Values(
        CallRow{"Answered",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                                    "09:00:11 OnConferenceCreated: {\"peerId\":\"op1@srv\"}",
                                                    "09:00:12 " + kAnswer, "09:05:12 " + kHangUp})),
                "",
                {{Outcome::Answered, 1, "op1@srv", 12, 300}}},
        CallRow{"DeclinedOrRungOut",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                                    "09:00:20 OnRejectReceived: {\"reason\":\"noAnswer\"}",
                                                    "09:00:20 " + kRingEnd})),
                "",
                {{Outcome::NotAnswered, 1, "", -1, -1}}},
        CallRow{"VisitorHungUp",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing, "09:00:04 " + kRingEnd})),
                "",
                {{Outcome::VisitorHungUp, 1, "", -1, -1}}},
        CallRow{"NoOperator", Session("2024-03-14", LoggedInThen({"09:00:00 " + kNobody})), "",
                {{Outcome::NoOperator, 0, "", -1, -1}}},
        CallRow{"ContinueCallingAnsweredBySecond",
                Session("2024-03-14",
                        LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                      "09:00:01 Continue calling: attempt 1 of 3, ring limit 10 s",
                                      "09:00:11 Continue calling: no answer within 10 s, hanging up",
                                      "09:00:12 " + kRingEnd, "09:00:12 \"kiosk7\" calling to \"op3@srv\"",
                                      "09:00:12 " + kRing, "09:00:12 Continue calling: attempt 2 of 3, ring limit 10 s",
                                      "09:00:15 " + kAnswer, "09:00:15 Continue calling: ended, answered",
                                      "09:01:15 " + kHangUp})),
                "",
                {{Outcome::Answered, 2, "op3@srv", 15, 60}}},
        CallRow{"ContinueCallingNobodyLeft",
                Session("2024-03-14",
                        LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                      "09:00:01 Continue calling: attempt 1 of 3, ring limit 10 s",
                                      "09:00:11 Continue calling: no answer within 10 s, hanging up",
                                      "09:00:12 " + kRingEnd, "09:00:12 " + kNobody,
                                      "09:00:12 Continue calling: ended, nobody left to call"})),
                "",
                {{Outcome::NotAnswered, 1, "", -1, -1}}},
        CallRow{"ContinueCallingVisitorHungUp",
                Session("2024-03-14",
                        LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                      "09:00:01 Continue calling: attempt 1 of 3, ring limit 10 s",
                                      "09:00:05 Continue calling: ended, hung up by the visitor",
                                      "09:00:05 " + kRingEnd})),
                "",
                {{Outcome::VisitorHungUp, 1, "", -1, -1}}},
        CallRow{"IncomingFromAnOperator",
                Session("2024-03-14", LoggedInThen({"10:00:00 OnInviteReceived: {\"peerId\": \"op2@srv\"}",
                                                    "10:00:01 OnXChangeState: prevState=3 (Normal), newState=5 (Conference)",
                                                    "10:02:01 " + kHangUp})),
                "",
                {{Outcome::Incoming, 0, "op2@srv", -1, 120}}},
        CallRow{"AcrossMidnight",
                Session("2024-03-14", LoggedInThen({"23:59:50 " + kCall, "23:59:51 " + kRing,
                                                    "2024-03-15 00:00:10 " + kAnswer,
                                                    "2024-03-15 00:10:10 " + kHangUp})),
                "",
                {{Outcome::Answered, 1, "op1@srv", 20, 600}}},
        CallRow{"RestartInAConference",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing, "09:00:05 " + kAnswer,
                                                    "09:02:05 OnUpdateParticipantList: {}"})) +
                    Session("2024-03-14", {"09:10:00 OnXAfterStart: =============================================="}),
                "",
                {{Outcome::Answered, 1, "op1@srv", 5, 120, true}}},
        CallRow{"RestartInAConferenceSeenByTheGuard",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing, "09:00:05 " + kAnswer,
                                                    "09:02:05 OnUpdateParticipantList: {}"})) +
                    Session("2024-03-14", {"09:10:00 OnXAfterStart: =============================================="}),
                Session("2024-03-14", {"08:00:00 Guard started, kiosk C:\\k.exe, hang timeout 60 s",
                                       "09:04:05 The kiosk window (process 7) is gone; restart in 5 s unless it comes back",
                                       "09:04:10 The kiosk has been gone for 5 s: restarting it (restart 1 in a row)",
                                       "09:04:10 Kiosk started, process 8"}),
                {{Outcome::Answered, 1, "op1@srv", 5, 240, true}}},
        CallRow{"RestartWhileItRings",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing})) +
                    Session("2024-03-14", {"09:10:00 OnXAfterStart: =============================================="}),
                "",
                {{Outcome::Interrupted, 1, "", -1, -1}}},
        CallRow{"ConnectionLostWhileItRings",
                Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing,
                                                    "09:00:03 OnServerDisconnected: {}",
                                                    "09:00:03 OnXChangeState: prevState=4 (Wait), newState=0 (None)"})),
                "",
                {{Outcome::Interrupted, 1, "", -1, -1}}},
        CallRow{"SeveralCallsInARow",
                Session("2024-03-14",
                        LoggedInThen({"09:00:00 " + kNobody, "09:01:00 " + kCall, "09:01:01 " + kRing,
                                      "09:01:03 " + kRingEnd, "09:02:00 " + kCall, "09:02:01 " + kRing,
                                      "09:02:31 " + kAnswer, "09:03:31 " + kHangUp})),
                "",
                {{Outcome::NoOperator, 0, "", -1, -1},
                 {Outcome::VisitorHungUp, 1, "", -1, -1},
                 {Outcome::Answered, 1, "op1@srv", 31, 60}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Rotated, damaged and several logs

TEST(Report, ARotatedLogIsOneSessionWhicheverOrderTheFilesAreGiven) {
    // US dates: "3/14/2024 9:00:00 AM". The rotation begins the new file with the separator and
    // goes on numbering.
    const std::string old = "\r\n ============================= New session ============================= \r\n"
                            "00001 - [3/14/2024 8:00:00 AM] OnXChangeState: prevState=2 (Login), newState=3 (Normal)\r\n"
                            "00002 - [3/14/2024 9:00:00 AM] \"kiosk7\" calling to \"op1@srv\"\r\n"
                            "00003 - [3/14/2024 9:00:01 AM] OnXChangeState: prevState=3 (Normal), newState=4 (Wait)\r\n";
    // Continues at 00004 where the other file stopped at 00003, while a real restart in these
    // tests begins again at 00001. The call that started ringing in the old file is answered and
    // ended in this one.
    const std::string now = "\r\n ============================= New session ============================= \r\n"
                            "00004 - [3/14/2024 9:00:09 AM] OnXChangeState: prevState=4 (Wait), newState=5 (Conference)\r\n"
                            "00005 - [3/14/2024 1:00:09 PM] OnXChangeState: prevState=5 (Conference), newState=3 (Normal)\r\n";
    TempFolder tmp;
    const fs::path a = tmp.Write("lobby/VeltraneKiosk.exe.log", now);
    const fs::path b = tmp.Write("lobby/VeltraneKiosk.exe.old.log", old);
    std::vector<std::string> problems;
    // The current file comes first in one round and last in the other. Read in the wrong order,
    // the answer would come before its call.
    for (const auto& files : {std::vector<fs::path>{a, b}, std::vector<fs::path>{b, a}}) {
        // The fallback is deliberately the wrong order for these dates. 3/14/2024 can only have
        // the day second, so what the file proves has to win over the fallback.
        const Report report = ReadLogs(CollectTerminals(files, {}, problems), {}, DateOrder::DayMonthYear);
        ASSERT_EQ(report.terminals.size(), 1u);
        const TerminalUsage& t = report.terminals[0];
        EXPECT_EQ(t.name, "lobby");
        // Two separators, but one session: the one in the newer file comes from the rotation, not
        // from a start.
        EXPECT_EQ(t.sessions, 1);
        ASSERT_EQ(t.calls.size(), 1u);
        EXPECT_EQ(t.calls[0].outcome, Outcome::Answered);
        EXPECT_EQ(t.calls[0].answerSeconds, 9);
        // From 9:00:09 AM to 1:00:09 PM. Reading the PM stamp as 01:00:09 would put the end before
        // the start.
        EXPECT_EQ(t.calls[0].conferenceSeconds, 4 * 3600);
        // From the login at 8:00:00 AM to the last line at 1:00:09 PM. Ringing and being in a
        // conference count as logged in.
        EXPECT_EQ(t.loggedInSeconds, 5 * 3600 + 9);
        // The old file's dates are all 12 or below in both fields: the other file's order (a day
        // of 14) decides for it, not the fallback.
        EXPECT_EQ(report.files[0].order, DateOrder::MonthDayYear);
        EXPECT_EQ(report.files[1].order, DateOrder::MonthDayYear);
    }
    EXPECT_TRUE(problems.empty());
}

TEST(Report, LinesThatCannotBeReadAreCountedAndNamedAndTheRestIsStillRead) {
    std::string log = Session("2024-03-14", LoggedInThen({"09:00:00 " + kCall, "09:00:01 " + kRing}));
    log += "garbage without a number\r\n";
    // The shape of the stamp is right but there is no month 13, so the line counts as unreadable
    // and its state change is not applied. The call is still ringing when the next session begins.
    log += "00007 - [2024-13-45 09:00:02] OnXChangeState: prevState=4 (Wait), newState=3 (Normal)\r\n";
    // A good number and stamp are enough: odd bytes in the message do not make a line unreadable,
    // which is why the total below is 3 and not 4.
    log += std::string("00008 - [2024-03-14 09:00:02] \x01\x02\xff binary\r\n");
    // An overlong line is still recognised by its beginning and counted as one chat, and the lines
    // after it keep their places.
    log += "00009 - [2024-03-14 09:00:03] OnIncomingChatMessage: op1@srv, \"<b>Op</b>\"; \"" +
           std::string(100000, 'x') + "\"\r\n"; // longer than a line is kept
    log += "      | a chat's second line\r\n";
    log += Session("2024-03-14", {"09:05:00 OnXChangeState: prevState=2 (Login), newState=3 (Normal)",
                                  "09:06:00 " + kNobody});
    log += "00003 - [2024-03-14 09:0"; // cut short while it was written
    TempFolder tmp;
    tmp.Write("t/VeltraneKiosk.exe.log", log);
    const Report report = ReadFolder(tmp.path());
    ASSERT_TRUE(report.AnythingRead());
    EXPECT_EQ(report.unreadable, 3u);
    ASSERT_EQ(report.unreadableSamples.size(), 3u);
    EXPECT_EQ(report.unreadableSamples[0].line, 9u); // after the empty line, the separator and six lines
    EXPECT_EQ(report.unreadableSamples[0].text, "garbage without a number");
    EXPECT_EQ(report.unreadableSamples[2].text, "00003 - [2024-03-14 09:0");
    const TerminalUsage& t = report.terminals[0];
    EXPECT_EQ(t.chats, 1);
    EXPECT_EQ(t.sessions, 2);
    ASSERT_EQ(t.calls.size(), 2u);
    EXPECT_EQ(t.calls[0].outcome, Outcome::Interrupted); // its end was in the unreadable line
    EXPECT_EQ(t.calls[1].outcome, Outcome::NoOperator);
}

TEST(Report, NothingReadableIsNoReport) {
    TempFolder tmp;
    // The length is given because the text starts with a zero byte; built from the pointer alone,
    // the string would end there and be empty.
    tmp.Write("t/VeltraneKiosk.exe.log", std::string("\x00\x01\x02 not a log\n", 14));
    const Report report = ReadFolder(tmp.path());
    EXPECT_FALSE(report.AnythingRead());
    EXPECT_EQ(report.unreadable, 1u);
    std::vector<std::string> problems;
    // A path that does not exist is reported as a problem and gives no terminal; it does not
    // throw.
    EXPECT_TRUE(CollectTerminals({tmp.path() / "missing"}, {}, problems).empty());
    EXPECT_EQ(problems.size(), 1u);
}

TEST(Report, TimeLoggedInOutagesAndTheGuardsRestarts) {
    TempFolder tmp;
    // Logged in 08:00:03 to 09:00:00, connection lost until 09:10:00, logged in until a crash
    // after 10:00:00 that the guard sees at 10:30:00; restarted and logged in at 10:30:13.
    tmp.Write("t/VeltraneKiosk.exe.log",
              Session("2024-03-14", LoggedInThen({"09:00:00 OnServerDisconnected: {}",
                                                  "09:00:00 OnXChangeState: prevState=3 (Normal), newState=0 (None)",
                                                  "09:10:00 OnXChangeState: prevState=2 (Login), newState=3 (Normal)",
                                                  "10:00:00 OnIncomingChatMessage: op1@srv, \"Op\"; \"hi\""})) +
                  Session("2024-03-14", {"10:30:10 OnXAfterStart: ==============================================",
                                         "10:30:13 OnXChangeState: prevState=2 (Login), newState=3 (Normal)",
                                         "11:00:13 OnIncomingChatMessage: op1@srv, \"Op\"; \"bye\""}));
    tmp.Write("t/VeltraneKioskGuard.exe.log",
              Session("2024-03-14", {"08:00:00 Guard started, kiosk C:\\k.exe, hang timeout 60 s",
                                     "10:30:00 The kiosk window (process 7) is gone; restart in 5 s unless it comes back",
                                     "10:30:05 Kiosk process 7 ended with exit code 0xC0000005",
                                     "10:30:05 The kiosk has been gone for 5 s: restarting it (restart 1 in a row)",
                                     "10:30:05 Kiosk started, process 8"}));
    const Report report = ReadFolder(tmp.path());
    const TerminalUsage& t = report.terminals[0];
    EXPECT_EQ(t.sessions, 2);
    // Several guard lines tell of the same event, but only the "restarting it" line is counted, so
    // one crash is one restart.
    EXPECT_EQ(t.guardRestarts, 1);
    EXPECT_EQ(t.chats, 2);
    // 08:00:03 to 09:00:00 is 3597 s, 09:10:00 to 10:30:00 is 4800 s and 10:30:13 to 11:00:13 is
    // 1800 s. The middle stretch goes on to the moment the guard missed the kiosk, not just to the
    // kiosk's last line at 10:00:00.
    EXPECT_EQ(t.loggedInSeconds, (3600 - 3) + (3600 + 20 * 60) + 30 * 60);
    // From the guard's "is gone" at 10:30:00 to the kiosk's own first line at 10:30:10. The guard
    // starting the process at 10:30:05 does not end this stretch.
    EXPECT_EQ(t.notRunningSeconds, 10);
    // The first login, the lost connection and the login after the restart. These are times when
    // the kiosk ran without being logged in, kept apart from the time it did not run.
    EXPECT_EQ(t.notLoggedInSeconds, 3 + 600 + 3);
    ASSERT_EQ(t.outages.size(), 1u); // the start (3 s) and the restart (13 s) are too short
    EXPECT_EQ(t.outages[0].start, At(2024, 3, 14, 9));
    EXPECT_EQ(t.outages[0].end, At(2024, 3, 14, 9, 10));
    EXPECT_FALSE(t.outages[0].kioskNotRunning);
    ASSERT_EQ(t.availability.size(), 1u);
    // The three sums above have to add up to the time observed: 10197 + 10 + 606 = 10813 s, which
    // is 08:00:00 to 11:00:13. A change that moves time from one sum to another must keep this
    // total.
    EXPECT_EQ(t.availability.begin()->second.observed, 3 * 3600 + 13);
}

TEST(Report, APeriodKeepsItsCallsAndClipsTheTimeLoggedIn) {
    TempFolder tmp;
    tmp.Write("t/VeltraneKiosk.exe.log",
              Session("2024-03-13", LoggedInThen({"09:00:00 " + kNobody, "2024-03-14 09:00:00 " + kNobody,
                                                  "2024-03-15 09:00:00 " + kNobody})));
    Period period;
    period.fromDay = DaysFromCivil(2024, 3, 14);
    // The last day is included, so the same day at both ends is a period of one full day, not an
    // empty one.
    period.toDay = DaysFromCivil(2024, 3, 14);
    const Report report = ReadFolder(tmp.path(), period);
    const TerminalUsage& t = report.terminals[0];
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].start, At(2024, 3, 14, 9));
    // The login lasts from the 13th into the 15th. Clipped at both midnights, exactly one day is
    // left, although neither the login nor the log's end falls inside the period.
    EXPECT_EQ(t.loggedInSeconds, kSecondsPerDay);
    EXPECT_EQ(t.sessions, 0); // it began the day before
}

TEST(Report, TerminalsFromFoldersFilesAndNames) {
    TempFolder tmp;
    const std::string log = Session("2024-03-14", {"09:00:00 " + kNobody});
    tmp.Write("fleet/lobby/VeltraneKiosk.exe.log", log);
    tmp.Write("fleet/lobby/VeltraneKioskGuard.exe.log", Session("2024-03-14", {"09:00:00 Guard started, x"}));
    tmp.Write("fleet/floor2/east/VeltraneKiosk.exe.old.log", log);
    tmp.Write("fleet/floor2/east/notes.txt", "not a log");
    const fs::path desk = tmp.Write("desk.log", log);
    const fs::path named = tmp.Write("x/VeltraneKiosk.exe.log", log);
    std::vector<std::string> problems;
    // Mixes the three ways to name a log: a folder searched with its subfolders, a single file,
    // and a pair of name and path. The result is sorted by terminal name, which the indexes below
    // rely on.
    const auto terminals =
        CollectTerminals({tmp.path() / "fleet", desk, tmp.path() / "fleet"}, {{"reception", named}}, problems);
    ASSERT_EQ(terminals.size(), 4u);
    EXPECT_EQ(terminals[0].name, "desk");
    // The name is the path below the folder that was given, with forward slashes. A rotated log
    // alone is enough to make a terminal.
    EXPECT_EQ(terminals[1].name, "floor2/east");
    EXPECT_EQ(terminals[2].name, "lobby");
    EXPECT_EQ(terminals[2].files.size(), 2u); // the fleet folder given twice: each file once
    // The name given with the path wins over the folder's name x.
    EXPECT_EQ(terminals[3].name, "reception");
    EXPECT_EQ(KindOfFile(terminals[2].files[1]), FileKind::Guard);
    EXPECT_EQ(KindOfFile(terminals[2].files[0]), FileKind::Kiosk);
    EXPECT_TRUE(problems.empty());
    const auto single = CollectTerminals({named}, {}, problems);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].name, "x"); // the kiosk's own file name: its folder names the terminal
}

// ---------------------------------------------------------------------------------------------
// The page and the CSV

TEST(Report, TextFromLogsBecomesUtf8AndIsEscaped) {
    struct Row { std::string bytes, utf8; };
    // The encoding is decided for the text as a whole: one byte that breaks UTF-8 makes all of it
    // Windows-1252, so C3 A9 is a single é in one row and two characters in another. Some literals
    // are split before a "b" because b is a hex digit and would be read as part of the escape
    // before it.
    const Row rows[] = {
        {"plain", "plain"},
        {"caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},   // Windows-1252
        {"caf\xc3\xa9", "caf\xc3\xa9"},                 // already UTF-8
        {"a\x01" "b\x7f", "a\xef\xbf\xbd" "b\xef\xbf\xbd"}, // control characters
        {"\xc3\xa9\xe9", "\xc3\x83\xc2\xa9\xc3\xa9"},   // not UTF-8 as a whole: every byte is 1252
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"}, // an encoded surrogate is no UTF-8
    };
    for (const Row& row : rows) EXPECT_EQ(LogTextToUtf8(row.bytes), row.utf8) << row.bytes;
    // Each character is replaced once. If the ampersand were replaced after the others, the
    // entities just written would be escaped again.
    EXPECT_EQ(HtmlText("<a href='x'>\"&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;");
}

TEST(Report, CsvFieldsStayFieldsAndNeverFormulas) {
    // An @ inside a field is harmless; only one at the start would make a spreadsheet read the
    // field as a formula.
    EXPECT_EQ(CsvField("op1@srv"), "op1@srv");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // Two rules meet here: the apostrophe in front keeps the field text, and the quotes inside it
    // force quoting with each of them doubled. The apostrophe has to go inside the outer quotes to
    // be part of the value.
    EXPECT_EQ(CsvField("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\"");
    EXPECT_EQ(CsvField("@SUM(A1)"), "'@SUM(A1)");
    EXPECT_EQ(CsvField("line\nbreak"), "\"line\nbreak\"");
}

TEST(Report, DurationsAndDates) {
    EXPECT_EQ(DurationText(42), "42 s");
    EXPECT_EQ(DurationText(125), "2 min 05 s");
    // Only the two largest units are shown, so hours drop the seconds and days drop the minutes.
    // The smaller of two minute or second parts is padded to two digits, while hours after days
    // are not.
    EXPECT_EQ(DurationText(3 * 3600 + 5 * 60), "3 h 05 min");
    EXPECT_EQ(DurationText(3 * kSecondsPerDay + 7200), "3 d 2 h");
    EXPECT_EQ(TimeText(At(2024, 3, 4, 9, 5, 7)), "2024-03-04 09:05");
    EXPECT_EQ(TimeText(At(2024, 3, 4, 9, 5, 7), true), "2024-03-04 09:05:07");
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Goes on one character after each hit, so overlapping matches would count too. The tags
    // searched for below cannot overlap.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Report, ThePageHasEveryChartForEveryTerminalAndEscapesWhatTheLogsSay) {
    TempFolder tmp;
    // The ampersand in the folder's name reaches the page as the terminal's name, so names from
    // the disk have to be escaped like text from the logs.
    tmp.Write("a&b/VeltraneKiosk.exe.log",
              Session("2024-03-14", LoggedInThen({"09:00:00 \"kiosk7\" calling to \"<img src=x onerror=alert(1)>\"",
                                                  "09:00:01 " + kRing, "09:00:05 " + kAnswer, "09:09:05 " + kHangUp,
                                                  "09:10:00 OnIncomingChatMessage: x, \"<b>\"; \"y\""})) +
                  "<script>alert(2)</script>\r\n");
    // A terminal without a single call still has to get its own section with all charts.
    tmp.Write("quiet/VeltraneKiosk.exe.log", Session("2024-03-15", {"10:00:00 OnXAfterStart: ="}));
    const Report report = ReadFolder(tmp.path());
    std::ostringstream html;
    WriteHtml(report, {"KioskReport test", {"a note <i>"}}, html);
    const std::string page = html.str();
    // Looks for the bare start of the tag, so the page may hold no script of its own either.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(2)&lt;/script&gt;"), std::string::npos); // the unreadable line, named
    EXPECT_NE(page.find("Terminal a&amp;b"), std::string::npos);
    EXPECT_NE(page.find("a note &lt;i&gt;"), std::string::npos);
    // This also rules out a namespace address on the charts; SVG placed directly in an HTML page
    // does not need one.
    EXPECT_EQ(page.find("http"), std::string::npos); // nothing to fetch
    // All terminals, then each of the two: every chart three times, a terminal without calls too.
    for (const char* chart : kChartIds) EXPECT_EQ(Count(page, std::string("data-chart=\"") + chart + "\""), 3u) << chart;
    EXPECT_EQ(Count(page, "<svg"), 3 * std::size(kChartIds));
    // Equal counts show that each chart is closed, a terminal's empty ones included.
    EXPECT_EQ(Count(page, "<svg"), Count(page, "</svg>"));

    std::ostringstream csv;
    WriteCsv(report, csv);
    // The CSV holds the peer's text without HTML escaping, since that belongs to the page alone.
    // The address appears twice, as the one called and the one who answered; the wait is 5 s and
    // the conference, 09:00:05 to 09:09:05, is 540 s.
    EXPECT_NE(csv.str().find("a&b,2024-03-14 09:00:00,Thu,9,answered,1,<img src=x onerror=alert(1)>,"
                             "<img src=x onerror=alert(1)>,5,540,,"),
              std::string::npos)
        << csv.str();
    EXPECT_EQ(Count(csv.str(), "\r\n"), 2u); // the header and the one call
}

struct OptionRow {
    std::vector<std::string> args;
    bool ok;
    // The complete message, compared word for word; empty when the arguments are accepted.
    const char* error;
};

TEST(Report, CommandLine) {
    // Giving no arguments is an error, but --help is accepted without a log. 2024-02-30 has the
    // right form and is refused because the day does not exist. A period running backwards is
    // reported only once both dates have been read.
    const OptionRow rows[] = {
        {{"logs"}, true, ""},
        {{"--terminal", "lobby=C:/logs/a.log", "-o", "r.html", "--csv", "c.csv", "--from", "2024-01-01", "--to", "2024-12-31"}, true, ""},
        {{}, false, "no log given"},
        {{"--help"}, true, ""},
        {{"logs", "--from", "2024-02-30"}, false, "--from: not a date of the form YYYY-MM-DD: 2024-02-30"},
        {{"logs", "--from", "2024-03-02", "--to", "2024-03-01"}, false, "--from is after --to"},
        {{"logs", "--terminal", "=x"}, false, "--terminal needs NAME=PATH: =x"},
        {{"logs", "-o"}, false, "-o needs a value"},
        {{"logs", "--date-order", "dmy"}, true, ""},
        {{"logs", "--date-order", "x"}, false, "--date-order takes mdy, dmy or ymd: x"},
        {{"logs", "--frobnicate"}, false, "unknown option: --frobnicate"},
    };
    for (const OptionRow& row : rows) {
        // Fresh for each row, so that neither options nor an error text carries over from the row
        // before.
        Options options;
        std::string error;
        EXPECT_EQ(ParseOptions(row.args, options, error), row.ok) << row.args.size();
        EXPECT_EQ(error, row.error);
    }
    Options options;
    std::string error;
    // No plain path is given: a named terminal alone counts as a log to read.
    ASSERT_TRUE(ParseOptions({"--terminal", "lobby=a.log", "--from", "2024-03-14", "--date-order", "dmy"}, options, error));
    EXPECT_EQ(options.terminals.at(0).first, "lobby");
    EXPECT_EQ(*options.fromDay, DaysFromCivil(2024, 3, 14));
    EXPECT_EQ(options.dateOrder, DateOrder::DayMonthYear);
}

TEST(Report, RunWritesBothFilesAndFailsOnlyWhenNothingIsRead) {
    TempFolder tmp;
    tmp.Write("logs/t/VeltraneKiosk.exe.log", Session("2024-03-14", LoggedInThen({"09:00:00 " + kNobody})));
    tmp.Write("empty/t/VeltraneKiosk.exe.log", "not a log at all\r\n");
    Options options;
    // One of the two paths does not exist. The run still succeeds with what it could read and
    // names the other path on the console.
    options.paths = {tmp.path() / "logs", tmp.path() / "missing"};
    options.html = tmp.path() / "r.html";
    options.csv = tmp.path() / "c.csv";
    std::ostringstream console;
    EXPECT_EQ(RunReport(options, "test", console), 0) << console.str();
    EXPECT_TRUE(fs::file_size(options.html) > 1000);
    EXPECT_TRUE(fs::file_size(*options.csv) > 100);
    EXPECT_NE(console.str().find("missing: not found"), std::string::npos);
    options.paths = {tmp.path() / "empty"};
    // A name the first run did not write; with the old one, the check for no file would find the
    // earlier report.
    options.html = tmp.path() / "r2.html";
    // The log is found but holds no readable line, so the run returns 1 and leaves no page behind.
    EXPECT_EQ(RunReport(options, "test", console), 1);
    EXPECT_FALSE(fs::exists(options.html));
}

} // namespace
