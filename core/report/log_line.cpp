/*
 * Turns the raw text of a session log line into a LogLine: its number, its time stamp as bare
 * numbers, a kind, and the few values taken from the message. ParseLogLine checks the line's
 * frame, hands the bracketed part to ParseStamp and the rest to Classify, which matches fixed
 * English texts. The stamp stays undecided between day and month first. A caller gathers
 * OrderEvidence over many lines, picks an order and then calls ToLocalTime, which rests on the
 * calendar functions. Nothing is shared between calls, and text results are views into the
 * caller's line.
 */
#include "report/log_line.h"

#include <algorithm>
#include <cstring>

namespace kiosk::report {

// ---------------------------------------------------------------------------------------------
// Calendar

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the end of its year. 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0, the first day of the count.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    // Integer division truncates toward zero, so a negative year is first moved down by 399 to
    // round toward the earlier era. This keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year. Day 0 becomes 719468, which is era
// 4 and doe 135080, then yoe 369, doy 306 and mp 10: January 1, in year 369 + 1600 + 1 = 1970.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    // Takes out the leap days counted so far before dividing by 365; without that, the last days
    // of a year would spill into the next one.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Uses the month computed just above: January and February get back the year that the
    // March-based count took from them.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int Weekday(std::int64_t days) {
    // 1970-01-01 was a Thursday (3 when Monday is 0).
    const std::int64_t w = (days + 3) % 7;
    // The remainder is negative for days before 1969-12-29. Day -4 gives -1, which becomes 6, a
    // Sunday.
    return static_cast<int>(w < 0 ? w + 7 : w);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The month must already be within 1 to 12, because it indexes the table unchecked; ToLocalTime
// tests it first in the same condition.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return kDays[month - 1];
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // The size test has to come first: it keeps memcmp from reading past the end of a shorter
    // text.
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && std::memcmp(s.data() + s.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// A decimal number at the start of `s` (an optional minus, at most 18 digits); false without one.
bool LeadingNumber(std::string_view s, std::int64_t& out) {
    // Eighteen digits always fit in 64 bits, so the sum cannot overflow. Whatever follows the
    // digits is ignored ("12 of 5" gives 12), and without a digit `out` keeps its old value.
    size_t i = 0;
    const bool minus = !s.empty() && s[0] == '-';
    if (minus) i = 1;
    const size_t first = i;
    std::int64_t n = 0;
    while (i < s.size() && IsDigit(s[i]) && i - first < 18) n = n * 10 + (s[i++] - '0');
    if (i == first) return false;
    out = minus ? -n : n;
    return true;
}

// The number after `key` in `s`, e.g. "newState=" in a state line.
bool NumberAfter(std::string_view s, std::string_view key, std::int64_t& out) {
    // Only the first occurrence of the key is tried; if no number follows it, the result is false
    // even when the key appears again later.
    const size_t at = s.find(key);
    return at != std::string_view::npos && LeadingNumber(s.substr(at + key.size()), out);
}

// "0x0000DEAD" or a decimal code.
bool ExitCode(std::string_view s, std::int64_t& out) {
    if (StartsWith(s, "0x") || StartsWith(s, "0X")) {
        // The code is gathered in 64 bits, so 0xC0000005 comes out as 3221225477 and not as a
        // negative number. Reading stops at the first character that is no hex digit.
        std::int64_t n = 0;
        size_t i = 2;
        for (; i < s.size() && i < 18; ++i) {
            const char c = s[i];
            int v = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (v < 0) break;
            n = n * 16 + v;
        }
        // A bare "0x" has no digits and is no code; `out` is left alone.
        if (i == 2) return false;
        out = n;
        return true;
    }
    return LeadingNumber(s, out);
}

// Maps the reason at the end of a "Continue calling" line to its enum value. The fixed texts must
// match in full; an unknown reason becomes Other and does not make the line unreadable.
SequenceEnd SequenceEndOf(std::string_view why) {
    struct Row { std::string_view text; SequenceEnd end; };
    static constexpr Row kRows[] = {
        {"answered", SequenceEnd::Answered},
        {"hung up by the visitor", SequenceEnd::VisitorHungUp},
        {"a new call", SequenceEnd::NewCall},
        {"incoming call", SequenceEnd::IncomingCall},
        {"the call ended", SequenceEnd::CallEnded},
        {"the kiosk is no longer calling", SequenceEnd::NoLongerCalling},
        {"nobody left to call", SequenceEnd::NobodyLeft},
        {"the call failed", SequenceEnd::CallFailed},
        {"the call did not end after hanging up", SequenceEnd::HangUpFailed},
    };
    for (const Row& row : kRows)
        if (why == row.text) return row.end;
    // This reason starts with a varying number, as in "5 calls made", so only its ending can be
    // compared.
    if (EndsWith(why, " calls made")) return SequenceEnd::AllCallsMade;
    return SequenceEnd::Other;
}

// Sets the kind and, where the message carries them, a, b and text. Fields that are not filled
// keep the defaults from ParseLogLine: 0 and an empty view. Unreadable is used here when a known
// message lacks the numbers the report needs; a message that is merely unknown becomes Other.
void Classify(std::string_view m, LogLine& out) {
    auto is = [&](LineKind kind) { out.kind = kind; };
    if (m.empty()) return is(LineKind::Other);
    if (m[0] == '"') {
        // The kiosk's call notices: "<user>" calling to "<id>"  /  "<user>" call to "": No available operators
        static constexpr std::string_view kNobody = "\" call to \"\": No available operators";
        if (EndsWith(m, kNobody)) return is(LineKind::NobodyNotice);
        static constexpr std::string_view kCalling = "\" calling to \"";
        const size_t at = m.find(kCalling, 1);
        // The message must go on past the quote that opens the id, or that same quote would pass
        // as the closing one and the length below would wrap around. For "Ann" calling to "42",
        // the marker is found at 4, the id starts at 18 and has 21 - 4 - 14 - 1 = 2 characters.
        if (at != std::string_view::npos && m.size() > at + kCalling.size() && m.back() == '"') {
            out.text = m.substr(at + kCalling.size(), m.size() - at - kCalling.size() - 1);
            return is(LineKind::CallingNotice);
        }
        return is(LineKind::Other);
    }
    if (StartsWith(m, "On")) {
        const std::string_view e = m.substr(2);
        if (StartsWith(e, "XChangeState: ")) {
            // Both states are required, since a change with one side missing cannot be used;
            // ReadLogs then counts the line as unreadable.
            if (NumberAfter(e, "prevState=", out.a) && NumberAfter(e, "newState=", out.b)) return is(LineKind::StateChange);
            return is(LineKind::Unreadable);
        }
        if (StartsWith(e, "IncomingChatMessage: ") || StartsWith(e, "IncomingGroupChatMessage: ")) {
            // Both prefixes share the 8 characters of "Incoming", so the ninth is 'C' for a plain
            // chat and 'G' for a group chat.
            out.a = e[8] == 'G' ? 1 : 0;
            std::string_view rest = m.substr(m.find(": ") + 2);
            const size_t comma = rest.find(", \"");
            // The sender ends where a comma, a space and a quote begin the next part. Without
            // them, comma is npos and the whole rest is taken.
            out.text = rest.substr(0, comma);
            return is(LineKind::ChatMessage);
        }
        struct Row { std::string_view prefix; LineKind kind; bool details; };
        // No prefix here begins another one, so the order of the rows does not matter. `details`
        // says whether the rest of the message is kept as text.
        static constexpr Row kRows[] = {
            {"XAfterStart: ", LineKind::ControlStarted, false},
            {"XStartFail", LineKind::StartFailed, false},
            {"ServerConnected: ", LineKind::ServerConnected, true},
            {"ServerDisconnected: ", LineKind::ServerDisconnected, true},
            {"Login: ", LineKind::Login, true},
            {"Logout: ", LineKind::Logout, true},
            {"RejectReceived: ", LineKind::RejectReceived, true},
            {"InviteReceived: ", LineKind::InviteReceived, true},
            {"ConferenceCreated: ", LineKind::ConferenceCreated, true},
            {"ConferenceDeleted: ", LineKind::ConferenceDeleted, true},
            {"AppException: ", LineKind::AppException, true},
        };
        for (const Row& row : kRows) {
            if (StartsWith(e, row.prefix)) {
                if (row.details) out.text = e.substr(row.prefix.size());
                return is(row.kind);
            }
        }
        if (StartsWith(e, "XLoginError: errorCode=")) {
            // The prefix is 23 characters long. If no number follows, the line is still a login
            // error and a stays 0.
            LeadingNumber(e.substr(23), out.a);
            return is(LineKind::LoginError);
        }
        return is(LineKind::Other);
    }
    if (StartsWith(m, "Continue calling: ")) {
        const std::string_view r = m.substr(18);
        if (StartsWith(r, "attempt ")) {
            // "attempt 2 of 5" gives a = 2 and b = 5; a line with only one of the two is
            // unreadable.
            if (LeadingNumber(r.substr(8), out.a) && NumberAfter(r, " of ", out.b)) return is(LineKind::SequenceAttempt);
            return is(LineKind::Unreadable);
        }
        if (StartsWith(r, "no answer within ")) return is(LineKind::SequenceNoAnswer);
        if (StartsWith(r, "ended, ")) {
            // The reason travels as a number in a, so a reader of this kind must cast it back to
            // SequenceEnd. The order of that enum may change, as long as both sides are built
            // together.
            out.a = static_cast<std::int64_t>(SequenceEndOf(r.substr(7)));
            return is(LineKind::SequenceEnded);
        }
        return is(LineKind::Other);
    }
    if (StartsWith(m, "User is not available: ")) {
        out.text = m.substr(23);
        return is(LineKind::NotAvailableNotice);
    }
    if (StartsWith(m, "Unhandled exception ")) {
        // A crash counts as one even when its code cannot be read; a is then 0.
        ExitCode(m.substr(20), out.a);
        return is(LineKind::Crash);
    }
    if (StartsWith(m, "Reconnect: attempt ")) return is(LineKind::Reconnect);
    if (m == "Settings stored: restarting") return is(LineKind::SettingsRestart);

    // The guard's lines (guard/guard.cpp and the guard's program).
    if (StartsWith(m, "Guard started, ")) return is(LineKind::GuardStarted);
    if (StartsWith(m, "Kiosk started, process ")) {
        LeadingNumber(m.substr(23), out.a);
        return is(LineKind::GuardKioskStarted);
    }
    if (StartsWith(m, "Kiosk window found, process ") || StartsWith(m, "The kiosk window now belongs to process ") ||
        StartsWith(m, "A kiosk window appeared (process "))
        return is(LineKind::GuardKioskFound);
    if (StartsWith(m, "The kiosk window (process ")) {
        // The process number in the middle varies in length, so the outcome is found by searching
        // after the common prefix or by comparing the end of the message.
        if (m.find(") is gone; ") != std::string_view::npos) return is(LineKind::GuardKioskGone);
        if (EndsWith(m, ") does not answer")) return is(LineKind::GuardKioskHung);
        return is(LineKind::Other);
    }
    if (StartsWith(m, "Kiosk process ")) {
        static constexpr std::string_view kExit = " ended with exit code ";
        // The exit code is looked for first, as it is the only outcome of this group that carries
        // a value: "Kiosk process 12 ended with exit code 0x1" gives a = 1.
        const size_t exit = m.find(kExit);
        if (exit != std::string_view::npos) {
            ExitCode(m.substr(exit + kExit.size()), out.a);
            return is(LineKind::GuardKioskExited);
        }
        if (m.find(" ended before its window was seen; ") != std::string_view::npos) return is(LineKind::GuardKioskGone);
        if (EndsWith(m, ": ending it")) return is(LineKind::GuardKioskEnded);
        return is(LineKind::Other);
    }
    if (StartsWith(m, "No kiosk is running; ")) return is(LineKind::GuardKioskGone);
    if (StartsWith(m, "The kiosk (process ") && EndsWith(m, ": ending it")) return is(LineKind::GuardKioskEnded);
    if (StartsWith(m, "The kiosk has been gone for ")) {
        // "(restart 3 in a row)" gives a = 3; without that part a stays 0 and the kind is the
        // same.
        NumberAfter(m, "(restart ", out.a);
        return is(LineKind::GuardRestarting);
    }
    if (StartsWith(m, "Cannot start the kiosk: ")) return is(LineKind::GuardStartFailed);
    if (StartsWith(m, "The kiosk is ended by -terminate")) return is(LineKind::GuardTerminated);
    if (StartsWith(m, "Resumed by -resume")) return is(LineKind::GuardResumed);
    if (StartsWith(m, "Guard ended by -stop")) return is(LineKind::GuardStopped);
    return is(LineKind::Other);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Time stamps

bool ParseStamp(std::string_view text, RawStamp& out) {
    // Collects runs of digits and skips what stands between them, so the separators of the
    // regional format do not matter. The first three numbers are the date, the next two or three
    // the time.
    int numbers[6];
    int digits[6];
    int count = 0;
    size_t afterDate = 0;
    bool pm = false, am = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (IsDigit(c)) {
            if (count == 6) return false;
            int n = 0, d = 0;
            while (i < text.size() && IsDigit(text[i])) {
                // At most four digits per number keeps n below 10000 and rejects text that cannot
                // be a date and time.
                if (++d > 4) return false;
                n = n * 10 + (text[i++] - '0');
            }
            numbers[count] = n;
            digits[count] = d;
            if (++count == 3) afterDate = i;
            continue;
        }
        // The AM/PM marker of a 12-hour clock: "AM", "PM", "a.m.", "p.m.", before or after the time.
        if (count >= 3 && (c == 'A' || c == 'a' || c == 'P' || c == 'p') && i + 1 < text.size()) {
            const char next = text[i + 1];
            const char mark = (next == '.' && i + 2 < text.size()) ? text[i + 2] : next;
            // The letter must not continue a word: only an A or P that follows no other letter can
            // start the marker. Setting bit 0x20 folds capitals to small letters for this test.
            const bool letterBefore = i > afterDate && ((text[i - 1] | 0x20) >= 'a' && (text[i - 1] | 0x20) <= 'z');
            if ((mark == 'M' || mark == 'm') && !letterBefore) (c == 'P' || c == 'p' ? pm : am) = true;
        }
        ++i;
    }
    if (count < 5) return false;
    RawStamp s;
    s.yearFirst = digits[0] == 4;
    // Without a leading year the third number must be the year, written with four or two digits;
    // "3/14/24" then becomes 2024 below.
    if (!s.yearFirst && digits[2] != 4 && digits[2] != 2) return false;
    for (int k = 0; k < 3; ++k) s.field[k] = numbers[k];
    if (s.yearFirst == false && digits[2] == 2) s.field[2] += 2000;
    s.hour = numbers[3];
    s.minute = numbers[4];
    s.second = count == 6 ? numbers[5] : 0;
    // The 12-hour clock is converted before the range check: 2 PM is 14, 12 PM stays 12 and 12 AM
    // is 0. An hour such as 14 or 0 next to a marker is rejected.
    if (pm || am) {
        if (s.hour < 1 || s.hour > 12) return false;
        if (pm && s.hour < 12) s.hour += 12;
        if (am && s.hour == 12) s.hour = 0;
    }
    // A leap second, 60, is let through here and reduced to 59 by ToLocalTime.
    if (s.hour > 23 || s.minute > 59 || s.second > 60) return false;
    // Copied only at the end, so a failed parse leaves the caller's stamp unchanged.
    out = s;
    return true;
}

DateOrder OrderEvidence(const RawStamp& s) {
    if (s.yearFirst) return DateOrder::YearMonthDay;
    // A number above 12 cannot be a month, so 14/3 shows the day first. 3/4 fits both orders and
    // tells nothing; 14/15 fits neither and is also Unknown.
    if (s.field[0] > 12 && s.field[1] <= 12) return DateOrder::DayMonthYear;
    if (s.field[1] > 12 && s.field[0] <= 12) return DateOrder::MonthDayYear;
    return DateOrder::Unknown;
}

bool ToLocalTime(const RawStamp& s, DateOrder order, LocalTime& out) {
    int year, month, day;
    // A stamp with its year first ignores `order`. The last branch also serves Unknown, and
    // YearMonthDay when the stamp itself does not start with a year.
    if (s.yearFirst) {
        year = s.field[0], month = s.field[1], day = s.field[2];
    } else if (order == DateOrder::DayMonthYear) {
        day = s.field[0], month = s.field[1], year = s.field[2];
    } else {
        month = s.field[0], day = s.field[1], year = s.field[2];
    }
    // The month is tested before DaysInMonth is called, which would otherwise index outside its
    // table.
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    // March 14, 2024 at 14:05:09 is day 19796, so the result is 19796 * 86400 + 50709 =
    // 1710425109. Capping the second at 59 keeps a leap second within its own minute.
    out = DaysFromCivil(year, month, day) * kSecondsPerDay + s.hour * 3600 + s.minute * 60 + std::min(s.second, 59);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lines

LogLine ParseLogLine(std::string_view line) {
    // The kind starts as Unreadable, so the early returns below that set no kind report a line
    // whose frame is broken.
    LogLine out;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (line.empty()) {
        out.kind = LineKind::Empty;
        return out;
    }
    if (StartsWith(line, "      |")) {
        out.kind = LineKind::Continuation;
        return out;
    }
    size_t i = 0;
    std::uint64_t number = 0;
    while (i < line.size() && IsDigit(line[i]) && i < 12) number = number * 10 + static_cast<std::uint64_t>(line[i++] - '0');
    // Without a leading number only the separator is known. The spaces around it are dropped
    // before the comparison.
    if (i == 0) {
        std::string_view t = line;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        if (t == "============================= New session =============================") out.kind = LineKind::Separator;
        return out;
    }
    if (line.substr(i, 4) != " - [") return out;
    const size_t close = line.find(']', i + 4);
    // Bounds the text given to ParseStamp to 60 characters, so a stray bracket far along a damaged
    // line is not taken for the end of a stamp.
    if (close == std::string_view::npos || close - i > 64) return out;
    if (!ParseStamp(line.substr(i + 4, close - i - 4), out.stamp)) return out;
    // Stored only once the stamp has parsed. Survey relies on this: a line without a usable stamp
    // keeps number 0.
    out.number = number;
    std::string_view message = line.substr(close + 1);
    if (!message.empty() && message[0] == ' ') message.remove_prefix(1);
    Classify(message, out);
    return out;
}

std::string_view JsonStringField(std::string_view details, std::string_view name) {
    for (size_t at = details.find(name); at != std::string_view::npos; at = details.find(name, at + 1)) {
        // The name must stand between quotes, so a search for "id" skips "userid". The position
        // tests come first to keep both lookups inside the text.
        if (at == 0 || details[at - 1] != '"' || at + name.size() >= details.size() || details[at + name.size()] != '"')
            continue;
        size_t i = at + name.size() + 1;
        while (i < details.size() && (details[i] == ' ' || details[i] == '\t')) ++i;
        // A quoted text with no colon after it is a value, not a field name, so the search goes
        // on. The same happens when the field's value is not a string.
        if (i >= details.size() || details[i] != ':') continue;
        ++i;
        while (i < details.size() && (details[i] == ' ' || details[i] == '\t')) ++i;
        if (i >= details.size() || details[i] != '"') continue;
        const size_t start = ++i;
        while (i < details.size() && details[i] != '"') i += details[i] == '\\' ? 2 : 1;
        if (i >= details.size()) return {};
        return details.substr(start, i - start);
    }
    return {};
}

} // namespace kiosk::report
