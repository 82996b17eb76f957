/*
 * Turns the text of the opening hours into per-weekday minute ranges and a set of closed dates,
 * then answers whether a given second is open and when that next changes. Parsing splits on ';'
 * and hands each part to HoursParser, which writes straight into an OpeningHours and throws
 * ParseError at the first fault; ParseOpeningHours catches it and returns no hours plus the error
 * text. Queries shift UTC by the zone's offset and work on local days and seconds. The search for
 * the next change collects possible instants and lets IsOpenAt decide, so the rule for being open
 * exists once.
 */
#include "hours/opening_hours.h"

#include <algorithm>
#include <cwctype>

namespace kiosk {

namespace {

constexpr std::int64_t kDay = 86400;
// How far NextChangeAfter looks ahead: a year and a little, so that one yearly closed date is found.
constexpr int kHorizonDays = 400;

// Rounds down where plain division rounds toward zero, so that times before 1970 land on the right
// day: FloorDiv(-1, 86400) is -1, not 0. The second of the day computed from it is therefore never
// negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Monday 0 ... Sunday 6; 1970-01-01 was a Thursday.
int WeekdayOf(std::int64_t day) { return static_cast<int>(((day % 7) + 7 + 3) % 7); }

std::wstring Trim(std::wstring_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return std::wstring(text.substr(begin, end - begin));
}

// Empty pieces are kept: "a;;b" gives three parts and empty text gives one empty part. The caller
// decides whether an empty part is skipped (between ';') or is an error (between ',').
std::vector<std::wstring> Split(std::wstring_view text, wchar_t separator) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(Trim(text.substr(start, at == std::wstring_view::npos ? std::wstring_view::npos : at - start)));
        if (at == std::wstring_view::npos) return parts;
        start = at + 1;
    }
}

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// `month` must be 1 to 12, as it indexes the table; Date checks the month first and relies on ||
// to stop there.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Digits only, at most `most` of them; -1 otherwise.
int Number(std::wstring_view text, size_t most) {
    // The length limit also keeps n from overflowing: the callers allow at most four digits.
    if (text.empty() || text.size() > most) return -1;
    int n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        n = n * 10 + (c - L'0');
    }
    return n;
}

struct ParseError {
    std::wstring reason;
};

} // namespace

// Years are counted from March, so the leap day comes last and month lengths follow one formula.
// For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468
// gives 0.
std::int64_t DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil.
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Fills `hours` while it reads, so after a ParseError the object holds the parts read so far and
// must be dropped.
struct HoursParser {
    OpeningHours& hours;

    static int Day(const std::wstring& name) {
        static const wchar_t* const names[] = {L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat", L"Sun"};
        for (int i = 0; i < 7; ++i)
            if (EqualNoCase(name, names[i])) return i;
        throw ParseError{L"unknown day \"" + name + L"\" (Mon, Tue, Wed, Thu, Fri, Sat, Sun)"};
    }

    // "08:00" -> minutes of the day; 24:00 only where `endOfDay` allows it.
    static int Minute(const std::wstring& text, bool endOfDay) {
        const size_t colon = text.find(L':');
        const int h = colon == std::wstring::npos ? -1 : Number(std::wstring_view(text).substr(0, colon), 2);
        const int m = colon == std::wstring::npos ? -1 : Number(std::wstring_view(text).substr(colon + 1), 2);
        // Exactly two minute digits are required, but one hour digit will do: "8:00" gives 480.
        // Without a colon h is -1, so the test ends before the subtraction uses npos.
        if (h < 0 || m < 0 || text.size() - colon != 3)
            throw ParseError{L"\"" + text + L"\" is no time (HH:MM)"};
        if (m > 59 || h > 24 || (h == 24 && (m != 0 || !endOfDay)))
            throw ParseError{L"\"" + text + L"\" is no time of day (00:00 to 24:00)"};
        return h * 60 + m;
    }

    static std::int64_t Date(const std::wstring& text) {
        const std::vector<std::wstring> parts = Split(text, L'-');
        const int y = parts.size() == 3 && parts[0].size() == 4 ? Number(parts[0], 4) : -1;
        const int mo = parts.size() == 3 && parts[1].size() == 2 ? Number(parts[1], 2) : -1;
        const int d = parts.size() == 3 && parts[2].size() == 2 ? Number(parts[2], 2) : -1;
        if (y < 0 || mo < 0 || d < 0) throw ParseError{L"\"" + text + L"\" is no date (YYYY-MM-DD)"};
        if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo))
            throw ParseError{L"\"" + text + L"\" is no day of the calendar"};
        return DaysFromCivil(y, mo, d);
    }

    void Closed(const std::wstring& dates) {
        if (dates.empty()) throw ParseError{L"\"closed\" without dates"};
        // A date listed twice is stored once. A trailing comma leaves an empty piece, which Date
        // rejects.
        for (const std::wstring& date : Split(dates, L',')) hours.closedDays_.insert(Date(date));
    }

    void Days(const std::wstring& part) {
        // The first digit divides days from times, which works because no day name contains one.
        const size_t digit = part.find_first_of(L"0123456789");
        if (digit == std::wstring::npos) throw ParseError{L"days without times"};
        const std::wstring days = Trim(std::wstring_view(part).substr(0, digit));
        if (days.empty()) throw ParseError{L"times without days"};
        std::array<bool, 7> chosen{};
        for (const std::wstring& item : Split(days, L',')) {
            const size_t dash = item.find(L'-');
            const int first = Day(Trim(std::wstring_view(item).substr(0, dash)));
            const int last = dash == std::wstring::npos ? first : Day(Trim(std::wstring_view(item).substr(dash + 1)));
            // Tests for the last day after marking and steps modulo 7, so a range may wrap:
            // "Sat-Mon" marks 5, 6 and 0. A single day has first equal to last and ends after one
            // round.
            for (int d = first;; d = (d + 1) % 7) {
                chosen[d] = true;
                if (d == last) break;
            }
        }
        std::vector<OpeningHours::Range> ranges;
        for (const std::wstring& item : Split(std::wstring_view(part).substr(digit), L',')) {
            const size_t dash = item.find(L'-');
            if (dash == std::wstring::npos) throw ParseError{L"\"" + item + L"\" is no time range (HH:MM-HH:MM)"};
            const int start = Minute(Trim(std::wstring_view(item).substr(0, dash)), false);
            const int end = Minute(Trim(std::wstring_view(item).substr(dash + 1)), true);
            if (end <= start)
                throw ParseError{L"\"" + item + L"\" does not end after it starts (a range past midnight is two parts, "
                                                L"e.g. \"Fri 22:00-24:00; Sat 00:00-02:00\")"};
            ranges.push_back({start, end});
        }
        // Ranges are appended, so a day named in several parts keeps the times of all of them.
        // They are neither sorted nor merged, and the queries don't need them to be.
        for (int d = 0; d < 7; ++d)
            if (chosen[d]) hours.days_[d].insert(hours.days_[d].end(), ranges.begin(), ranges.end());
        hours.anyDays_ = true;
    }

    void Finish() { hours.limited_ = true; }

    void Part(const std::wstring& part) {
        const std::wstring_view word = std::wstring_view(part).substr(0, 6);
        // The word must end or be followed by a blank; the size test comes first so that part[6]
        // is read only when it exists. Anything else is read as days with times.
        if (EqualNoCase(word, L"closed") && (part.size() == 6 || std::iswspace(part[6])))
            Closed(Trim(std::wstring_view(part).substr(6)));
        else
            Days(part);
    }
};

ParsedOpeningHours ParseOpeningHours(std::wstring_view text) {
    ParsedOpeningHours result;
    if (Trim(text).empty()) return result;
    OpeningHours hours;
    HoursParser parser{hours};
    for (const std::wstring& part : Split(text, L';')) {
        // Lets the text end in ';' or contain two in a row.
        if (part.empty()) continue;
        try {
            parser.Part(part);
        } catch (const ParseError& e) {
            // result.hours is still the default here, so one faulty part discards the whole
            // setting and leaves the hours unlimited.
            result.error = L"Opening Hours: " + e.reason + L" in \"" + part + L"\"";
            return result;
        }
    }
    parser.Finish();
    result.hours = std::move(hours);
    return result;
}

bool OpeningHours::IsOpenLocal(std::int64_t localSeconds) const {
    if (!limited_) return true;
    const std::int64_t day = FloorDiv(localSeconds, kDay);
    // A closed date wins over the weekday's ranges, and must be tested before the return for text
    // that names no days.
    if (closedDays_.contains(day)) return false;
    if (!anyDays_) return true;
    const std::int64_t second = localSeconds - day * kDay;
    // The start belongs to the range and the end does not: with 08:00-18:00, second 64799 is open
    // and 64800 is closed. An end of 24:00 is 86400, which no second of the day reaches, so a
    // range from 00:00 on the next day continues without a gap.
    for (const Range& range : days_[WeekdayOf(day)])
        if (range.startMinute * 60 <= second && second < range.endMinute * 60) return true;
    return false;
}

bool OpeningHours::IsOpenAt(std::int64_t utcSeconds, ITimeZone& zone) const {
    return !limited_ || IsOpenLocal(utcSeconds + zone.UtcOffsetSeconds(utcSeconds));
}

void OpeningHours::WallBoundaries(std::int64_t day, std::vector<std::int64_t>& out) const {
    out.push_back(day * kDay); // the date (closed dates) and the weekday change at midnight
    for (const Range& range : days_[WeekdayOf(day)]) {
        out.push_back(day * kDay + range.startMinute * 60);
        out.push_back(day * kDay + range.endMinute * 60);
    }
}

// Boundaries are only candidates; the first one at which IsOpenAt differs from now is the answer.
// Where 08:00-12:00 meets 12:00-14:00, noon is therefore not reported.
std::optional<std::int64_t> OpeningHours::NextChangeAfter(std::int64_t utcSeconds, ITimeZone& zone) const {
    if (!limited_) return std::nullopt;
    const bool openNow = IsOpenAt(utcSeconds, zone);
    std::vector<std::int64_t> walls, candidates;
    // Day by day: the instants in (from, to] at which the wall clock shows a boundary of the hours,
    // and the instant of a change of the offset (the clock jumps: a boundary in the skipped hour
    // happens then).
    for (int window = 0; window < kHorizonDays; ++window) {
        const std::int64_t from = utcSeconds + window * kDay, to = from + kDay;
        const std::int32_t before = zone.UtcOffsetSeconds(from), after = zone.UtcOffsetSeconds(to);
        candidates.clear();
        if (before != after) {
            std::int64_t low = from, high = to; // offset(low) == before, offset(high) != before
            // Halves the gap while keeping the two conditions above, until high is the first
            // second with another offset; a day takes about 17 steps.
            while (high - low > 1) {
                const std::int64_t middle = low + (high - low) / 2;
                (zone.UtcOffsetSeconds(middle) == before ? low : high) = middle;
            }
            candidates.push_back(high);
        }
        walls.clear();
        // The smaller offset for the first day and the larger for the last make the local days
        // cover the whole window on both sides of a clock change.
        const std::int64_t firstDay = FloorDiv(from + std::min(before, after), kDay);
        const std::int64_t lastDay = FloorDiv(to + std::max(before, after), kDay);
        for (std::int64_t day = firstDay; day <= lastDay; ++day) WallBoundaries(day, walls);
        for (const std::int64_t wall : walls)
            for (const std::int32_t offset : {before, after}) {
                // Each offset gives a guess, kept only if the zone shows that wall time at that
                // instant. When the offset goes from 3600 to 7200 at 01:00 UTC, a wall time of
                // 02:30 gives 01:30 and 00:30 UTC, which show 03:30 and 01:30; both are dropped,
                // and the instant of the change stands in.
                const std::int64_t instant = wall - offset;
                // A wall time that the clock shows twice (the hour repeated in autumn) has two.
                if (instant > from && instant <= to && instant + zone.UtcOffsetSeconds(instant) == wall)
                    candidates.push_back(instant);
            }
        // Candidates arrive in order of neither time nor offset, and the first match is returned,
        // so they must be sorted to find the earliest.
        std::sort(candidates.begin(), candidates.end());
        for (const std::int64_t instant : candidates)
            if (IsOpenAt(instant, zone) != openNow) return instant;
    }
    // Not a change, only a time to ask again; the state there may equal the present one.
    return utcSeconds + kHorizonDays * kDay;
}

} // namespace kiosk
