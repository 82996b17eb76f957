/*
 * Turns a finished Report into one HTML page, with its style and SVG charts written inline, or
 * into a CSV file with one row per call. For the page, FiguresOf adds up a set of terminals, and
 * Section turns those sums into paired charts and number tables; it runs once for all terminals
 * together and once for each terminal. The chart functions return SVG text and put titles and
 * labels in as they stand, so text from a log has to pass through HtmlText before it gets there.
 * Times on the charts are grouped by Buckets, whose range comes from the first and last day that
 * FiguresOf noted.
 */
#include "report/report_html.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "base/text.h"

namespace kiosk::report {

// ---------------------------------------------------------------------------------------------
// Text

namespace {

// Windows-1252's 0x80..0x9F (0 where the code page has no character).
constexpr char16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                      0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// The length of a valid UTF-8 sequence at s[i] (2 to 4), or 0.
size_t Utf8Sequence(std::string_view s, size_t i) {
    // Bytes are read as unsigned, because a plain char may be signed and the comparisons with 0xC2
    // and above would then fail.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // The length is checked before the following bytes are read, so a sequence cut off by the end
    // of the text gives 0 and nothing past the end is touched.
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0; // overlong, surrogate
    // After 0xF0 a second byte below 0x90 would encode a character under U+10000 in too many
    // bytes; after 0xF4 one from 0x90 on would lie beyond U+10FFFF, the end of Unicode.
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
    return n;
}

// Judges the text as a whole: a single sequence that Utf8Sequence refuses makes all of it invalid.
// An empty text is valid.
bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t n = Utf8Sequence(s, i);
        // A length of 0 has to end the loop here, since adding it to i would repeat the same byte
        // for ever.
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The format must take exactly one double. Output beyond 63 characters is cut. The decimal sign
// follows the C locale, and the SVG coordinates made here need a dot, so the program must keep a
// numeric locale that has one.
std::string Fmt(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Int(std::int64_t n) { return std::to_string(n); }

// With nothing to divide by, the result is a dash instead of a share, so a terminal without calls
// does not appear to have answered 0 %. 1 of 8 gives "12.5 %".
std::string Percent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "–";
    return Fmt("%.1f %%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
}

} // namespace

// Converts the bytes of a log to UTF-8 that can be shown. Control characters, tabs and line ends
// among them, become U+FFFD, so the result holds no line break and stays on one table row.
std::string LogTextToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // The encoding is decided once for the whole text, not per character. If a valid C3 A9 stands
    // beside a lone E9, the text counts as Windows-1252 and the pair comes out as two characters,
    // not as one é.
    const bool utf8 = IsValidUtf8(bytes);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) {
            AppendUtf8(out, 0xFFFD);
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (utf8) {
            // The text was found valid above, so n is at least 2 here. The sequence is copied
            // whole, and i moves by n - 1 because the loop adds the last step.
            const size_t n = Utf8Sequence(bytes, i);
            out.append(bytes.substr(i, n));
            i += n - 1;
        } else if (c < 0xA0) {
            // The table's zeros mark bytes without a character, which become U+FFFD; 0x80 becomes
            // U+20AC, the euro sign.
            AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD);
        } else {
            // From 0xA0 on, Windows-1252 and Unicode give a character the same number, so the byte
            // itself is the code point.
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Converts first and escapes afterwards, quotes included, so the result fits both element text and
// quoted attributes. It must be applied once only: a second pass would turn "&lt;" into "&amp;lt;"
// and show the entity itself.
std::string HtmlText(std::string_view bytes) {
    const std::string text = LogTextToUtf8(bytes);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Expects text that is already UTF-8; callers run LogTextToUtf8 first.
std::string CsvField(std::string_view utf8) {
    std::string text(utf8);
    // Spreadsheet programs take a field that begins with one of these signs for a formula; the
    // apostrophe makes them treat it as text. It is put in before the quoting, so =a,b ends up as
    // "'=a,b" with the quotes around both.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) text.insert(0, "'");
    // The semicolon counts as a reason to quote as well, because spreadsheets in some regions use
    // it as their separator.
    if (text.find_first_of(",\"\r\n;") == std::string::npos) return text;
    std::string out = "\"";
    // Inside a quoted field a quote is written twice, which is how a CSV reader tells it from the
    // closing one.
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string DateText(std::int64_t day) {
    int y, m, d;
    CivilFromDays(day, y, m, d);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    return buffer;
}

// Splits the stamp into its day and the seconds since that day's midnight: a remainder of 50829
// gives 14:07:09, or 14:07 without seconds. The part that is left off is cut, not rounded. Both
// formats start with the space that separates them from the date.
std::string TimeText(LocalTime t, bool seconds) {
    const std::int64_t day = DayOf(t);
    const std::int64_t s = t - day * kSecondsPerDay;
    char buffer[32];
    if (seconds)
        std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                      static_cast<int>(s % 60));
    else
        std::snprintf(buffer, sizeof buffer, " %02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60));
    return DateText(day) + buffer;
}

// Uses coarser units as the time grows and cuts the rest without rounding: 119 gives "119 s", 120
// "2 min 00 s", 3600 "1 h 00 min". Hours run on to "47 h 59 min" before days begin with "2 d 0 h".
std::string DurationText(std::int64_t seconds) {
    char buffer[64];
    if (seconds < 120) {
        std::snprintf(buffer, sizeof buffer, "%lld s", static_cast<long long>(seconds));
    } else if (seconds < 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld min %02lld s", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else if (seconds < 2 * kSecondsPerDay) {
        std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld d %lld h", static_cast<long long>(seconds / kSecondsPerDay),
                      static_cast<long long>(seconds / 3600 % 24));
    }
    return buffer;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Figures of a set of terminals

constexpr const char* kOutcomeColour[kOutcomeCount] = {"#2e8b57", "#e07b00", "#d4b106", "#c0392b", "#7f8c8d", "#2b6cb0"};
// Indexed by Weekday(), with Monday as 0; BucketsFor relies on the same numbering to find the
// Monday of a week. The names also go into the CSV's weekday column.
constexpr const char* kWeekdays[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// The bins of a table must be in rising order of upTo, because BinOf takes the first one whose
// bound lies above the value.
struct Bin {
    std::int64_t upTo; // exclusive upper bound in seconds; the last bin has none
    const char* label;
};
constexpr Bin kAnswerBins[] = {{5, "0–5 s"},     {10, "5–10 s"},   {15, "10–15 s"},  {20, "15–20 s"},
                               {30, "20–30 s"},  {45, "30–45 s"},  {60, "45–60 s"},  {90, "60–90 s"},
                               {120, "90–120 s"}, {-1, "2 min +"}};
constexpr Bin kConferenceBins[] = {{60, "under 1 min"}, {120, "1–2 min"},  {300, "2–5 min"},   {600, "5–10 min"},
                                   {1200, "10–20 min"}, {1800, "20–30 min"}, {3600, "30–60 min"}, {-1, "1 h +"}};

template <size_t N>
size_t BinOf(const Bin (&bins)[N], std::int64_t seconds) {
    // The last bin is left out of the search, so its -1 is never compared and it takes whatever
    // the others did not. With the answer bins, 12 s is not below 5 or 10 but below 15, which
    // gives index 2, and exactly 120 s falls into the last bin.
    for (size_t i = 0; i + 1 < N; ++i)
        if (seconds < bins[i].upTo) return i;
    return N - 1;
}

struct OperatorFigures {
    int called = 0, answered = 0;
};

// The sums for one set of terminals, filled in a single pass by FiguresOf and only read after
// that. The maps are sorted by day or operator index and hold only keys that occurred, so a day
// without calls is missing from perDay rather than zero.
struct Figures {
    std::array<int, kOutcomeCount> outcomes{};
    std::map<std::int64_t, std::array<int, kOutcomeCount>> perDay;
    int heat[7][24] = {};
    // Both lists are sorted at the end of FiguresOf, which Percentile depends on. Calls without
    // such a time are not in them, so they can be shorter than the number of calls.
    std::vector<int> answerTimes, conferenceLengths;
    std::map<int, OperatorFigures> operators;
    std::map<std::int64_t, DayAvailability> availability;
    std::map<std::int64_t, int> chatsPerDay;
    // Seconds in three states that together make up the time the logs cover; their sum is the
    // whole against which the logged-in share is taken.
    std::int64_t loggedIn = 0, notLoggedIn = 0, notRunning = 0;
    int chats = 0, sessions = 0, restarts = 0, hangs = 0, crashes = 0, outages = 0, cut = 0;
    // Set together by Span, so either both have a value or neither has. Code that has tested
    // firstDay may therefore use lastDay.
    std::optional<std::int64_t> firstDay, lastDay;

    // Leaves out the Incoming calls, so the answered share is measured against calls that visitors
    // made. The sum of all outcomes is larger whenever there were incoming calls.
    int VisitorCalls() const {
        int n = 0;
        for (int i = 0; i < kOutcomeCount; ++i)
            if (static_cast<Outcome>(i) != Outcome::Incoming) n += outcomes[static_cast<size_t>(i)];
        return n;
    }
    // Widens the range to take in this day. FiguresOf calls it for the days of calls, availability
    // and chats alike, so the charts over time in a section share one axis and each of those days
    // has a bucket.
    void Span(std::int64_t day) {
        if (!firstDay || day < *firstDay) firstDay = day;
        if (!lastDay || day > *lastDay) lastDay = day;
    }
};

// Adds up the given terminals; the pointers must not be null. An empty set, or terminals with no
// data, leaves the day range empty and the counters at zero.
Figures FiguresOf(const std::vector<const TerminalUsage*>& terminals) {
    Figures f;
    for (const TerminalUsage* t : terminals) {
        for (const Call& c : t->calls) {
            const auto o = static_cast<size_t>(c.outcome);
            ++f.outcomes[o];
            const std::int64_t day = DayOf(c.start);
            ++f.perDay[day][o];
            f.Span(day);
            // The seconds since midnight divided by 3600 give the hour, 0 to 23, in which the call
            // began; a call that runs on into the next hour still counts only here.
            ++f.heat[Weekday(day)][(c.start - day * kSecondsPerDay) / 3600];
            // A negative number means that the call has no such time. Left in, it would be sorted
            // to the front and pull the median down.
            if (c.answerSeconds >= 0) f.answerTimes.push_back(c.answerSeconds);
            if (c.conferenceSeconds >= 0) f.conferenceLengths.push_back(c.conferenceSeconds);
            if (c.cutByRestart) ++f.cut;
            // An operator counts as called only for calls a visitor made, but as answering for
            // incoming ones too. So answered can be larger than called, and the two do not form a
            // rate.
            if (c.outcome != Outcome::Incoming && c.calledOperator >= 0) {
                ++f.operators[c.calledOperator].called;
            }
            if (c.answeredBy >= 0) ++f.operators[c.answeredBy].answered;
        }
        for (const auto& [day, a] : t->availability) {
            DayAvailability& d = f.availability[day];
            d.loggedIn += a.loggedIn;
            d.observed += a.observed;
            f.Span(day);
        }
        for (const auto& [day, n] : t->chatsPerDay) {
            f.chatsPerDay[day] += n;
            f.Span(day);
        }
        f.loggedIn += t->loggedInSeconds;
        f.notLoggedIn += t->notLoggedInSeconds;
        f.notRunning += t->notRunningSeconds;
        f.chats += t->chats;
        f.sessions += t->sessions;
        f.restarts += t->guardRestarts;
        f.hangs += t->hangsEnded;
        f.crashes += t->crashes;
        f.outages += static_cast<int>(t->outages.size());
    }
    // Sorted once here, so that each Percentile call is a plain lookup.
    std::sort(f.answerTimes.begin(), f.answerTimes.end());
    std::sort(f.conferenceLengths.begin(), f.conferenceLengths.end());
    return f;
}

// Nearest rank of a sorted list; -1 when empty.
int Percentile(const std::vector<int>& sorted, int p) {
    if (sorted.empty()) return -1;
    // Adding 99 before dividing rounds the rank up: for 5 values and p = 50 it is (250 + 99) / 100
    // = 3, the middle one; for 10 values and p = 90 it is 9. Ranks count from 1, hence the 1 taken
    // off below, and the clamp keeps p = 0 from reaching before the first value.
    size_t rank = (static_cast<size_t>(p) * sorted.size() + 99) / 100;
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// Takes the -1 that Percentile gives for an empty list and shows a dash for it.
std::string SecondsOrDash(int s) { return s < 0 ? "–" : DurationText(s); }

// Buckets of the time charts: days for up to two months, weeks (from Monday) up to two years,
// months beyond.
struct Buckets {
    // Day is the default, so a section without any data can still ask for Name() and gets "day" in
    // its chart titles.
    enum Kind { Day, Week, Month } kind = Day;
    std::vector<std::int64_t> starts; // first day of each bucket
    const char* Name() const { return kind == Day ? "day" : kind == Week ? "week" : "month"; }
    // Finds the last bucket that starts on or before the day: with starts 0, 7 and 14, day 9 stops
    // at 14, index 2, and one less gives 1. The day must not lie before the first start, or the
    // subtraction wraps around to a huge index. Days after the last start all fall into the last
    // bucket.
    size_t Index(std::int64_t day) const {
        return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), day) - starts.begin()) - 1;
    }
    std::string Label(size_t i) const {
        const std::string text = DateText(starts[i]);
        // A month's bucket starts on its first day, so the label keeps year and month and drops
        // the day.
        return kind == Month ? text.substr(0, 7) : text;
    }
};

// Makes buckets without gaps from first to last, both included, with quiet periods among them.
// Needs first <= last; otherwise starts can stay empty and Index has nothing to find.
Buckets BucketsFor(std::int64_t first, std::int64_t last) {
    Buckets b;
    const std::int64_t span = last - first + 1;
    // 731 days are two years of which one is a leap year.
    b.kind = span <= 62 ? Buckets::Day : span <= 731 ? Buckets::Week : Buckets::Month;
    if (b.kind == Buckets::Day) {
        for (std::int64_t d = first; d <= last; ++d) b.starts.push_back(d);
    } else if (b.kind == Buckets::Week) {
        // Goes back to the Monday on or before the first day, so the first bucket may begin
        // earlier than the data: if first is a Wednesday, Weekday gives 2 and the bucket starts
        // two days before it.
        for (std::int64_t d = first - Weekday(first); d <= last; d += 7) b.starts.push_back(d);
    } else {
        int y, m, d;
        CivilFromDays(first, y, m, d);
        // Starts at the first of the month that holds the first day, so that day always has a
        // bucket at or before it. Months differ in length, so each next start is worked out from
        // year and month, not by adding days.
        for (std::int64_t day = DaysFromCivil(y, m, 1); day <= last;) {
            b.starts.push_back(day);
            if (++m > 12) m = 1, ++y;
            day = DaysFromCivil(y, m, 1);
        }
    }
    return b;
}

// ---------------------------------------------------------------------------------------------
// SVG charts

struct Series {
    // Written into the SVG as it stands, so it must already be fit for markup.
    std::string name;
    const char* colour;
};

constexpr int kChartWidth = 720;

// Rounds the top of the axis up to 1, 2, 5 or 10 times a power of ten and sets step to a quarter
// of it. For 37 the power is 10, and 10 and 20 are too small, so the axis ends at 50 with steps of
// 12.5.
std::string NiceMax(double value, double& step) {
    // Small values get a fixed axis to 4 with whole steps. This also keeps 0 away from the
    // logarithm and keeps the maximum, by which the bars are divided, above zero.
    if (value <= 4) {
        step = 1;
        return "4";
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        step = m * magnitude / 4;
        if (m * magnitude >= value) return Fmt("%g", m * magnitude);
    }
    // Reached only if rounding in the logarithm leaves even ten times the power below the value.
    step = 10 * magnitude / 4;
    return Fmt("%g", 10 * magnitude);
}

// Vertical (stacked) bars: values[bar][series].
std::string VerticalBars(const std::string& title, const std::vector<std::string>& labels,
                         const std::vector<std::vector<double>>& values, const std::vector<Series>& series,
                         const char* unit = "") {
    // The 48 units at the bottom hold the bar labels and, under them, the legend; left leaves
    // space for the numbers of the axis. All sizes are viewBox units, which the browser scales to
    // the width of the page.
    const int height = 240, left = 48, right = 8, top = 12, bottom = 48;
    const int plotW = kChartWidth - left - right, plotH = height - top - bottom;
    double most = 0;
    for (const auto& bar : values) {
        // The bars are stacked, so the axis has to fit the sum of a bar's series, not its largest
        // part.
        double sum = 0;
        for (double v : bar) sum += v;
        most = std::max(most, sum);
    }
    double step = 1;
    const double max = std::stod(NiceMax(most, step));
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + Int(kChartWidth) + " " + Int(height) +
                      "\" role=\"img\" aria-label=\"" + title + "\">";
    // The small tolerance makes sure that the top line is drawn even if adding up the steps lands
    // slightly above max.
    for (double y = 0; y <= max + 1e-9; y += step) {
        // SVG counts y downwards, so the height of a value is taken off the lower edge of the
        // plot.
        const double py = top + plotH - plotH * y / max;
        svg += "<line class=\"grid\" x1=\"" + Int(left) + "\" x2=\"" + Int(kChartWidth - right) + "\" y1=\"" +
               Fmt("%.1f", py) + "\" y2=\"" + Fmt("%.1f", py) + "\"/>";
        svg += "<text class=\"axis\" x=\"" + Int(left - 4) + "\" y=\"" + Fmt("%.1f", py + 4) + "\" text-anchor=\"end\">" +
               Fmt("%g", y) + unit + "</text>";
    }
    // At least 1, so that an empty chart does not divide by zero; its axis is still drawn, with a
    // message over it.
    const size_t n = std::max<size_t>(labels.size(), 1);
    const double slot = static_cast<double>(plotW) / static_cast<double>(n);
    // A bar takes four fifths of its slot, but at least 1 unit so it stays visible among many, and
    // at most 48 so a few bars do not fill the chart.
    const double barW = std::clamp(slot * 0.8, 1.0, 48.0);
    // Allows about 64 units for each label and rounds up how many bars share one. The plot is 664
    // wide, so 30 bars give (1920 + 663) / 664 = 3 and only every third is labelled; the tooltips
    // still name each bar.
    const size_t labelEvery = std::max<size_t>(1, (n * 64 + plotW - 1) / static_cast<size_t>(plotW));
    for (size_t i = 0; i < labels.size(); ++i) {
        double base = 0;
        const double x = left + slot * static_cast<double>(i) + (slot - barW) / 2;
        for (size_t s = 0; s < series.size() && s < values[i].size(); ++s) {
            const double v = values[i][s];
            if (v <= 0) continue;
            const double h = plotH * v / max;
            // base is the sum of the parts already drawn in this bar, so each part sits on top of
            // the one before it, with the first series at the bottom.
            const double y = top + plotH - plotH * base / max - h;
            svg += "<rect x=\"" + Fmt("%.1f", x) + "\" y=\"" + Fmt("%.1f", y) + "\" width=\"" + Fmt("%.1f", barW) +
                   "\" height=\"" + Fmt("%.1f", h) + "\" fill=\"" + series[s].colour + "\"><title>" + labels[i] + ", " +
                   series[s].name + ": " + Fmt("%g", v) + "</title></rect>";
            base += v;
        }
        if (i % labelEvery == 0)
            svg += "<text class=\"axis\" x=\"" + Fmt("%.1f", x + barW / 2) + "\" y=\"" + Int(height - bottom + 14) +
                   "\" text-anchor=\"middle\">" + labels[i] + "</text>";
    }
    if (labels.empty())
        svg += "<text class=\"empty\" x=\"" + Int(kChartWidth / 2) + "\" y=\"" + Int(height / 2) +
               "\" text-anchor=\"middle\">nothing in this period</text>";
    // The legend
    double lx = left;
    // The legend starts at 214 and a second row at 227. The chart is 240 high, so a third row
    // would fall outside it.
    int ly = height - 26;
    if (series.size() > 1) {
        for (const Series& s : series) {
            // SVG has no text layout to ask here, so the width of an entry is estimated at 6.2
            // units a byte, plus 24 for the colour box and the gaps.
            const double w = 24 + 6.2 * static_cast<double>(s.name.size());
            if (lx + w > kChartWidth) lx = left, ly += 13;
            svg += "<rect x=\"" + Fmt("%.0f", lx) + "\" y=\"" + Int(ly) + "\" width=\"10\" height=\"10\" fill=\"" +
                   s.colour + "\"/><text class=\"axis\" x=\"" + Fmt("%.0f", lx + 14) + "\" y=\"" + Int(ly + 9) + "\">" +
                   s.name + "</text>";
            lx += w;
        }
    }
    return svg + "</svg>";
}

// Horizontal bars, one per label.
std::string HorizontalBars(const std::string& title, const std::vector<std::string>& labels,
                           const std::vector<double>& values, const std::vector<const char*>& colours,
                           const std::vector<std::string>& valueTexts) {
    // The labels take the left 220 units and 90 are kept on the right for the value texts, which
    // leaves 410 for the longest bar. values and valueTexts must have an entry for each label.
    const int row = 22, labelW = 220, top = 6;
    const int height = top * 2 + row * std::max<int>(1, static_cast<int>(labels.size()));
    const int plotW = kChartWidth - labelW - 90;
    double most = 0;
    for (double v : values) most = std::max(most, v);
    // Keeps the division below from being 0 / 0 when there are no values or all are zero.
    if (most <= 0) most = 1;
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + Int(kChartWidth) + " " + Int(height) +
                      "\" role=\"img\" aria-label=\"" + title + "\">";
    for (size_t i = 0; i < labels.size(); ++i) {
        const int y = top + row * static_cast<int>(i);
        // Bars are measured against the longest one, not against a fixed maximum: 80 and 40 are
        // drawn 410 and 205 wide, and so are 20 and 10.
        const double w = plotW * values[i] / most;
        svg += "<text class=\"axis\" x=\"" + Int(labelW - 6) + "\" y=\"" + Int(y + 15) + "\" text-anchor=\"end\">" +
               labels[i] + "</text>";
        svg += "<rect x=\"" + Int(labelW) + "\" y=\"" + Int(y + 3) + "\" width=\"" + Fmt("%.1f", w) +
               "\" height=\"16\" fill=\"" + colours[i % colours.size()] + "\"><title>" + labels[i] + ": " +
               valueTexts[i] + "</title></rect>";
        svg += "<text class=\"axis\" x=\"" + Fmt("%.1f", labelW + w + 4) + "\" y=\"" + Int(y + 15) + "\">" +
               valueTexts[i] + "</text>";
    }
    if (labels.empty())
        svg += "<text class=\"empty\" x=\"" + Int(kChartWidth / 2) + "\" y=\"" + Int(height / 2 + 4) +
               "\" text-anchor=\"middle\">nothing in this period</text>";
    return svg + "</svg>";
}

// Shades are relative to the busiest hour of the same map, so maps of different terminals cannot
// be compared by colour; the counts are in the tooltips. The 24 cells of 27 units end at 688,
// inside the chart's width.
std::string HeatMap(const int (&heat)[7][24]) {
    const int left = 40, top = 18, cellW = 27, cellH = 22;
    const int height = top + 7 * cellH + 6;
    int most = 0;
    for (const auto& day : heat)
        for (int n : day) most = std::max(most, n);
    std::string svg = "<svg class=\"chart\" viewBox=\"0 0 " + Int(kChartWidth) + " " + Int(height) +
                      "\" role=\"img\" aria-label=\"Calls by weekday and hour\">";
    for (int h = 0; h < 24; h += 2)
        svg += "<text class=\"axis\" x=\"" + Int(left + h * cellW + cellW / 2) + "\" y=\"12\" text-anchor=\"middle\">" +
               Int(h) + "</text>";
    for (int d = 0; d < 7; ++d) {
        svg += "<text class=\"axis\" x=\"" + Int(left - 6) + "\" y=\"" + Int(top + d * cellH + 15) +
               "\" text-anchor=\"end\">" + kWeekdays[d] + "</text>";
        for (int h = 0; h < 24; ++h) {
            // With no calls at all each share is 0 and the map stays white, instead of dividing by
            // zero.
            const double share = most ? static_cast<double>(heat[d][h]) / most : 0;
            // From white to the answered green.
            const int r = static_cast<int>(255 - share * (255 - 0x2e)), g = static_cast<int>(255 - share * (255 - 0x8b)),
                      b = static_cast<int>(255 - share * (255 - 0x57));
            // Each channel moves from 255 towards its green by the share: a half gives 150, 197
            // and 171, written as #96c5ab.
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02x%02x%02x", r, g, b);
            // A cell is drawn one unit smaller than its grid step, which leaves thin lines between
            // the cells.
            svg += "<rect x=\"" + Int(left + h * cellW) + "\" y=\"" + Int(top + d * cellH) + "\" width=\"" +
                   Int(cellW - 1) + "\" height=\"" + Int(cellH - 1) + "\" fill=\"" + colour + "\"><title>" +
                   kWeekdays[d] + " " + Int(h) + ":00: " + Int(heat[d][h]) + "</title></rect>";
        }
    }
    return svg + "</svg>";
}

// ---------------------------------------------------------------------------------------------
// The page

class Page {
public:
    // Keeps references only, so the report and the stream must outlive the page, and the report
    // must not change while it is written.
    Page(const Report& report, std::ostream& out) : r_(report), out_(out) {}
    void Write(const PageInfo& info);

private:
    void Section(const std::string& id, const std::string& title, const std::vector<const TerminalUsage*>& terminals,
                 bool fleet);
    void Figure(const std::string& chart, const std::string& title, const std::string& svg, const std::string& table,
                const std::string& note = {});
    void Sources(const PageInfo& info);
    // The name comes back escaped and ready for markup, so it must not go through HtmlText again.
    std::string Operator(int index) const { return index < 0 ? "(unknown)" : HtmlText(r_.operators[index]); }

    const Report& r_;
    std::ostream& out_;
};

// The class names here and in the markup written below have to agree. In print the number tables
// lose their height limit, because paper cannot be scrolled, the links at the top are hidden, and
// each h2 starts a new page.
constexpr const char* kCss = R"(
body{font:14px/1.4 "DejaVu Sans",Tahoma,Arial,sans-serif;color:#222;margin:24px auto;max-width:1180px;padding:0 16px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:19px;border-bottom:2px solid #2b6cb0;padding-bottom:2px;margin-top:36px}
h3{font-size:15px;margin:0 0 6px}.sub{color:#555}
.figure{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start;border:1px solid #ddd;border-radius:4px;padding:10px;margin:12px 0;break-inside:avoid;page-break-inside:avoid}
.figure .plot{flex:1 1 560px;min-width:0}.figure .numbers{flex:0 1 auto;max-width:480px;max-height:340px;overflow:auto}
svg.chart{width:100%;height:auto;display:block}svg .grid{stroke:#e3e3e3;stroke-width:1}
svg .axis{font-size:11px;fill:#444}svg .empty{font-size:14px;fill:#888}
table{border-collapse:collapse;font-size:12px}td,th{border:1px solid #ccc;padding:2px 6px;text-align:right;vertical-align:top}
th{background:#f3f3f5}td.l,th.l{text-align:left}table.wide{width:100%}
.numbers td,.numbers th{white-space:nowrap}.note{color:#555;font-size:12px}.warn{color:#8a3b00}code{font-size:12px;word-break:break-all}
nav a{margin-right:10px}
@media print{body{margin:0;max-width:none}.figure .numbers{max-height:none;overflow:visible}nav{display:none}h2{break-before:page}}
)";

// Writes one chart with its numbers beside it. All arguments go out as they are, so the caller
// must have escaped any text that came from a log.
void Page::Figure(const std::string& chart, const std::string& title, const std::string& svg, const std::string& table,
                  const std::string& note) {
    out_ << "<div class=\"figure\" data-chart=\"" << chart << "\"><div class=\"plot\"><h3>" << title << "</h3>" << svg;
    if (!note.empty()) out_ << "<p class=\"note\">" << note << "</p>";
    out_ << "</div><div class=\"numbers\">" << table << "</div></div>\n";
}

// Writes one complete section. title must already be escaped, and id has to match the links in
// Write. fleet chooses between one bar per terminal and one per period in the availability figure,
// and adds a terminal column to the outages.
void Page::Section(const std::string& id, const std::string& title, const std::vector<const TerminalUsage*>& terminals,
                   bool fleet) {
    const Figures f = FiguresOf(terminals);
    out_ << "<section id=\"" << id << "\"><h2>" << title << "</h2>\n";
    const int visitor = f.VisitorCalls();
    const int answered = f.outcomes[static_cast<size_t>(Outcome::Answered)];
    out_ << "<p>" << visitor << " calls by visitors, " << answered << " answered (" << Percent(answered, visitor)
         << "); median time to answer " << SecondsOrDash(Percentile(f.answerTimes, 50)) << "; logged in "
         << Percent(f.loggedIn, f.loggedIn + f.notLoggedIn + f.notRunning) << " of the time the logs cover; "
         << f.chats << " chat messages received.</p>\n";

    // Calls per day (or week, month)
    {
        std::vector<std::string> labels;
        std::vector<std::vector<double>> values;
        std::string table;
        // Stays without buckets if there is no data. The table is then left empty too, and that is
        // what selects the "No calls" text further down.
        Buckets b;
        if (f.firstDay) {
            b = BucketsFor(*f.firstDay, *f.lastDay);
            // The days are gathered into their buckets first, so that weeks and months show sums.
            // Index finds a bucket for each day because Span took in the days of all calls.
            std::vector<std::array<int, kOutcomeCount>> counts(b.starts.size());
            for (const auto& [day, c] : f.perDay)
                for (size_t o = 0; o < c.size(); ++o) counts[b.Index(day)][o] += c[o];
            // The cells below are written in the numeric order of Outcome, so these headings must
            // be kept in that order by hand.
            table = "<table><tr><th class=\"l\">" + std::string(b.Name()) + "</th><th>calls</th><th>answered</th>"
                    "<th>not answered</th><th>hung up</th><th>no operator</th><th>cut off</th><th>incoming</th></tr>";
            for (size_t i = 0; i < b.starts.size(); ++i) {
                labels.push_back(b.Label(i));
                std::vector<double> bar;
                // Counts all outcomes, incoming calls included, so these totals can be higher than
                // the number of visitors' calls at the head of the section.
                int total = 0;
                for (int n : counts[i]) bar.push_back(n), total += n;
                values.push_back(bar);
                // A day without calls is left out of the table only; its label and empty bar were
                // added above, so the time axis has no gaps. Empty weeks and months keep their
                // row.
                if (total == 0 && b.kind == Buckets::Day) continue;
                table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + Int(total) + "</td>";
                for (int n : counts[i]) table += "<td>" + Int(n) + "</td>";
                table += "</tr>";
            }
            table += "</table>";
        }
        std::vector<Series> series;
        // The order of the series has to match that of counts, since VerticalBars pairs values and
        // series by position.
        for (int o = 0; o < kOutcomeCount; ++o) series.push_back({OutcomeName(static_cast<Outcome>(o)), kOutcomeColour[o]});
        Figure("calls-per-day", std::string("Calls per ") + b.Name(),
               VerticalBars("Calls per " + std::string(b.Name()), labels, values, series),
               table.empty() ? "<p class=\"note\">No calls.</p>" : table,
               b.kind == Buckets::Day ? "" : "Over a long period the bars and the table count whole weeks (from Monday) or months.");
    }
    // Heat map
    {
        std::string table = "<table><tr><th class=\"l\">hour</th>";
        for (const char* d : kWeekdays) table += std::string("<th>") + d + "</th>";
        table += "</tr>";
        for (int h = 0; h < 24; ++h) {
            int sum = 0;
            for (int d = 0; d < 7; ++d) sum += f.heat[d][h];
            // Hours without any call are left out of the table; the map beside it still shows all
            // 24.
            if (sum == 0) continue;
            table += "<tr><td class=\"l\">" + Int(h) + ":00</td>";
            for (int d = 0; d < 7; ++d) table += "<td>" + Int(f.heat[d][h]) + "</td>";
            table += "</tr>";
        }
        table += "</table>";
        Figure("calls-by-hour", "Calls by weekday and hour (all calls, by the hour they began)", HeatMap(f.heat), table);
    }
    // Outcomes
    {
        // Here the whole includes incoming calls, so the share of answered calls can be lower than
        // the one at the head of the section, which counts visitors' calls only.
        const int all = visitor + f.outcomes[static_cast<size_t>(Outcome::Incoming)];
        std::vector<std::string> labels, texts;
        std::vector<double> values;
        std::vector<const char*> colours;
        std::string table = "<table><tr><th class=\"l\">outcome</th><th>calls</th><th>share</th></tr>";
        for (int o = 0; o < kOutcomeCount; ++o) {
            const int n = f.outcomes[static_cast<size_t>(o)];
            labels.push_back(OutcomeName(static_cast<Outcome>(o)));
            values.push_back(n);
            colours.push_back(kOutcomeColour[o]);
            texts.push_back(Int(n));
            table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + Int(n) + "</td><td>" + Percent(n, all) +
                     "</td></tr>";
        }
        table += "<tr><th class=\"l\">all</th><th>" + Int(all) + "</th><th></th></tr></table>";
        Figure("outcomes", "Outcome of the calls", HorizontalBars("Outcome of the calls", labels, values, colours, texts),
               table,
               "Hung up by the visitor: the ring ended without a reject from the operator's side. Cut off: the "
               "connection or the kiosk was lost while it rang." +
                   (f.cut ? " " + Int(f.cut) + " conferences ended when the kiosk restarted or its log ended." : std::string()));
    }
    // Time to answer, conference length
    auto histogram = [&](const char* chart, const std::string& title, const std::vector<int>& sorted, const auto& bins) {
        std::vector<std::string> labels;
        // VerticalBars expects a list of series for each bar, so each bin is a list with one
        // count. The list passed in must be sorted for the percentiles below.
        std::vector<std::vector<double>> values(std::size(bins), std::vector<double>(1, 0));
        for (int s : sorted) values[BinOf(bins, s)][0] += 1;
        std::string table = "<table><tr><th class=\"l\">" + title + "</th><th>calls</th></tr>";
        for (size_t i = 0; i < std::size(bins); ++i) {
            labels.push_back(bins[i].label);
            table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + Fmt("%.0f", values[i][0]) + "</td></tr>";
        }
        table += "<tr><th class=\"l\">median</th><th>" + SecondsOrDash(Percentile(sorted, 50)) +
                 "</th></tr><tr><th class=\"l\">90th percentile</th><th>" + SecondsOrDash(Percentile(sorted, 90)) +
                 "</th></tr><tr><th class=\"l\">calls</th><th>" + Int(static_cast<std::int64_t>(sorted.size())) +
                 "</th></tr></table>";
        Figure(chart, title, VerticalBars(title, labels, values, {{"calls", "#2b6cb0"}}), table);
    };
    histogram("answer-time", "Time to answer (from the visitor's call to the conference)", f.answerTimes, kAnswerBins);
    histogram("conference-length", "Conference length", f.conferenceLengths, kConferenceBins);
    // Operators
    {
        // Copied out of the map, which can only be ordered by operator index, so the list can be
        // sorted by calls answered.
        std::vector<std::pair<int, OperatorFigures>> ops(f.operators.begin(), f.operators.end());
        std::sort(ops.begin(), ops.end(), [&](const auto& a, const auto& b) {
            // Equal counts are ordered by name, so the same report gives the same list each time.
            if (a.second.answered != b.second.answered) return a.second.answered > b.second.answered;
            return r_.operators[a.first] < r_.operators[b.first];
        });
        std::vector<std::string> labels, texts;
        std::vector<double> values;
        std::string table = "<table><tr><th class=\"l\">operator</th><th>answered</th><th>called first</th></tr>";
        for (size_t i = 0; i < ops.size(); ++i) {
            const std::string name = Operator(ops[i].first);
            // Only the chart stops at 25. The table goes on to the end, with those who were called
            // but did not answer shown at 0.
            if (i < 25) {
                labels.push_back(name);
                values.push_back(ops[i].second.answered);
                texts.push_back(Int(ops[i].second.answered));
            }
            table += "<tr><td class=\"l\">" + name + "</td><td>" + Int(ops[i].second.answered) + "</td><td>" +
                     Int(ops[i].second.called) + "</td></tr>";
        }
        table += "</table>";
        Figure("operators", "Calls answered per operator",
               HorizontalBars("Calls answered per operator", labels, values, {"#2e8b57"}, texts), table,
               ops.size() > 25 ? "The chart shows the 25 operators who answered most; the table all of them." : "");
    }
    // Time logged in
    {
        std::vector<std::string> labels, texts;
        std::vector<double> values;
        std::string table;
        if (fleet) {
            table = "<table><tr><th class=\"l\">terminal</th><th>logged in</th><th>outages</th><th>restarts</th></tr>";
            for (const TerminalUsage* t : terminals) {
                // The three states together are the time covered by this terminal's logs. It is 0
                // for a terminal with no usable time, which gives an empty bar and a dash.
                const std::int64_t all = t->loggedInSeconds + t->notLoggedInSeconds + t->notRunningSeconds;
                labels.push_back(HtmlText(t->name));
                values.push_back(all ? 100.0 * static_cast<double>(t->loggedInSeconds) / static_cast<double>(all) : 0);
                texts.push_back(Percent(t->loggedInSeconds, all));
                table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + texts.back() + "</td><td>" +
                         Int(static_cast<std::int64_t>(t->outages.size())) + "</td><td>" + Int(t->guardRestarts) +
                         "</td></tr>";
            }
            table += "</table>";
            Figure("availability", "Share of the time logged in and ready, per terminal",
                   HorizontalBars("Share of the time logged in, per terminal", labels, values, {"#2e8b57"}, texts), table);
        } else {
            std::vector<std::vector<double>> bars;
            Buckets b;
            if (f.firstDay) {
                b = BucketsFor(*f.firstDay, *f.lastDay);
                // Seconds are added up first and divided once per bucket, so long days weigh more:
                // 1 h of 1 h and 0 h of 3 h make 25 %, not the 50 % that an average of the two
                // days would give.
                std::vector<DayAvailability> sums(b.starts.size());
                for (const auto& [day, a] : f.availability) {
                    sums[b.Index(day)].loggedIn += a.loggedIn;
                    sums[b.Index(day)].observed += a.observed;
                }
                table = "<table><tr><th class=\"l\">" + std::string(b.Name()) + "</th><th>logged in</th><th>covered by the logs</th></tr>";
                for (size_t i = 0; i < b.starts.size(); ++i) {
                    labels.push_back(b.Label(i));
                    const DayAvailability& a = sums[i];
                    // A period the logs do not cover gets a bar of 0, just like one spent logged
                    // out. The table tells them apart, as it leaves out the uncovered periods.
                    bars.push_back({a.observed ? 100.0 * static_cast<double>(a.loggedIn) / static_cast<double>(a.observed) : 0});
                    if (!a.observed) continue;
                    table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + Percent(a.loggedIn, a.observed) +
                             "</td><td>" + DurationText(a.observed) + "</td></tr>";
                }
                table += "</table>";
            }
            Figure("availability", std::string("Share of the time logged in and ready, per ") + b.Name(),
                   VerticalBars("Share of the time logged in", labels, bars, {{"logged in", "#2e8b57"}}, " %"),
                   table.empty() ? "<p class=\"note\">No time covered.</p>" : table);
        }
        // The outages beside it, as a list.
        std::vector<std::pair<const TerminalUsage*, const Outage*>> outages;
        // The list points into the report's own outages and keeps the terminal with each, because
        // an outage is shown with its terminal's name in the fleet section.
        for (const TerminalUsage* t : terminals)
            for (const Outage& o : t->outages) outages.push_back({t, &o});
        // Longest first, so that the cut at 20 below keeps the outages that cost the most time.
        std::sort(outages.begin(), outages.end(), [](const auto& a, const auto& b) {
            return a.second->end - a.second->start > b.second->end - b.second->start;
        });
        out_ << "<p>Logged in " << DurationText(f.loggedIn) << ", not logged in " << DurationText(f.notLoggedIn)
             << ", kiosk not running " << DurationText(f.notRunning) << "; " << f.sessions << " kiosk starts, "
             << f.restarts << " restarts by the guard, " << f.hangs << " hung kiosks ended, " << f.crashes
             << " crashes; " << outages.size() << " outages of a minute or more"
             << (outages.size() > 20 ? " (the 20 longest below)" : "") << ".</p>\n";
        if (!outages.empty()) {
            out_ << "<table class=\"wide outages\"><tr>" << (fleet ? "<th class=\"l\">terminal</th>" : "")
                 << "<th class=\"l\">from</th><th class=\"l\">to</th><th>length</th><th class=\"l\">what</th></tr>";
            for (size_t i = 0; i < outages.size() && i < 20; ++i) {
                // An outage that was still going on when the logs ended shows that instead of an
                // end time; its length is still taken up to the stored end.
                const Outage& o = *outages[i].second;
                out_ << "<tr>" << (fleet ? "<td class=\"l\">" + HtmlText(outages[i].first->name) + "</td>" : "")
                     << "<td class=\"l\">" << TimeText(o.start) << "</td><td class=\"l\">"
                     << (o.ongoing ? "end of the logs" : TimeText(o.end)) << "</td><td>" << DurationText(o.end - o.start)
                     << "</td><td class=\"l\">"
                     << (o.kioskNotRunning ? "kiosk not running" : "not connected or not logged in")
                     << (o.guardRestarts ? ", " + Int(o.guardRestarts) + " restarts by the guard" : "") << "</td></tr>";
            }
            out_ << "</table>\n";
        }
    }
    // Chats
    {
        std::vector<std::string> labels;
        std::vector<std::vector<double>> values;
        std::string table;
        Buckets b;
        if (f.firstDay) {
            // Uses the range of the whole section, not just the days with chats, so this chart
            // lines up with the calls chart above.
            b = BucketsFor(*f.firstDay, *f.lastDay);
            std::vector<int> counts(b.starts.size());
            for (const auto& [day, n] : f.chatsPerDay) counts[b.Index(day)] += n;
            table = "<table><tr><th class=\"l\">" + std::string(b.Name()) + "</th><th>messages</th></tr>";
            for (size_t i = 0; i < b.starts.size(); ++i) {
                labels.push_back(b.Label(i));
                values.push_back({static_cast<double>(counts[i])});
                // Periods without messages are left out of the table, weeks and months too, but
                // keep their place in the chart.
                if (counts[i]) table += "<tr><td class=\"l\">" + labels.back() + "</td><td>" + Int(counts[i]) + "</td></tr>";
            }
            // The total comes from the terminals' own chat counters, not from adding up the rows.
            table += "<tr><th class=\"l\">all</th><th>" + Int(f.chats) + "</th></tr></table>";
        }
        Figure("chats", std::string("Chat messages received per ") + b.Name(),
               VerticalBars("Chat messages received", labels, values, {{"messages", "#6b46c1"}}),
               table.empty() ? "<p class=\"note\">No messages.</p>" : table);
    }
    out_ << "</section>\n";
}

const char* OrderName(DateOrder order) {
    switch (order) {
    case DateOrder::MonthDayYear: return "month/day/year";
    case DateOrder::DayMonthYear: return "day/month/year";
    case DateOrder::YearMonthDay: return "year-month-day";
    default: return "?";
    }
}

// Shows what the figures rest on: the period asked for, the range of stamps found, and for each
// file how its dates were read. A reader can see here whether a wrong date order or an unreadable
// file explains odd numbers.
void Page::Sources(const PageInfo& info) {
    out_ << "<section id=\"sources\"><h2>What was read</h2>\n<p>Period asked for: "
         << (r_.period.fromDay ? DateText(*r_.period.fromDay) : std::string("the beginning")) << " to "
         << (r_.period.toDay ? DateText(*r_.period.toDay) : std::string("the end")) << ". Lines read from "
         << (r_.first ? TimeText(*r_.first, true) : std::string("–")) << " to "
         << (r_.last ? TimeText(*r_.last, true) : std::string("–")) << ": " << r_.lines << " lines in "
         << r_.files.size() << " files, " << r_.unreadable << " of them could not be read.</p>\n";
    // Notes are escaped here, so they must be passed in as plain text.
    for (const std::string& note : info.notes) out_ << "<p class=\"warn\">" << HtmlText(note) << "</p>\n";
    out_ << "<table class=\"wide\"><tr><th class=\"l\">terminal</th><th class=\"l\">file</th><th class=\"l\">kind</th>"
            "<th>lines</th><th>unreadable</th><th class=\"l\">first line</th><th class=\"l\">last line</th>"
            "<th class=\"l\">dates read as</th></tr>";
    for (const FileInfo& file : r_.files) {
        out_ << "<tr><td class=\"l\">" << HtmlText(file.terminal) << "</td><td class=\"l\"><code>" << HtmlText(file.path)
             << "</code>" << (file.error.empty() ? "" : " <span class=\"warn\">(" + HtmlText(file.error) + ")</span>")
             << "</td><td class=\"l\">" << (file.kind == FileKind::Guard ? "guard" : "kiosk") << "</td><td>" << file.lines
             << "</td><td>" << file.unreadable << "</td><td class=\"l\">"
             << (file.first ? TimeText(*file.first, true) : "–") << "</td><td class=\"l\">"
             << (file.last ? TimeText(*file.last, true) : "–") << "</td><td class=\"l\">" << OrderName(file.order)
             << (file.orderGuessed ? " (no date in the file shows the order)" : "") << "</td></tr>";
    }
    out_ << "</table>\n";
    if (!r_.unreadableSamples.empty()) {
        out_ << "<h3>Lines that could not be read</h3><table class=\"wide unreadable\"><tr><th class=\"l\">file</th>"
                "<th>line</th><th class=\"l\">text</th></tr>";
        // The sample stores its file as an index into the report's list of files, so that list
        // must keep its order after reading.
        for (const UnreadableLine& u : r_.unreadableSamples)
            out_ << "<tr><td class=\"l\"><code>" << HtmlText(r_.files[u.file].path) << "</code></td><td>" << u.line
                 << "</td><td class=\"l\"><code>" << HtmlText(u.text) << "</code></td></tr>";
        out_ << "</table>";
        // Shown only when lines were left out of the samples. The five in the sentence is plain
        // text, not taken from a constant, so it has to be changed by hand together with the
        // sampling.
        if (r_.unreadable > r_.unreadableSamples.size())
            out_ << "<p class=\"note\">The first " << r_.unreadableSamples.size() << " of " << r_.unreadable
                 << " (at most five a file).</p>";
    }
    out_ << "</section>\n";
}

// Writes the page from top to bottom straight to the stream. The links come before the sections
// they lead to, so the ids all, t0, t1 and so on, and sources must be the same in both places.
void Page::Write(const PageInfo& info) {
    out_ << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>Veltrane Kiosk usage report</title><style>"
         << kCss << "</style></head><body>\n";
    out_ << "<h1>Veltrane Kiosk usage report</h1><p class=\"sub\">"
         << (r_.first ? TimeText(*r_.first) + " to " + TimeText(*r_.last) : std::string("no lines")) << ", "
         << r_.terminals.size() << (r_.terminals.size() == 1 ? " terminal" : " terminals") << "; made by "
         << HtmlText(info.generator) << " from the kiosks' session logs.</p>\n<nav><a href=\"#all\">All terminals</a>";
    for (size_t i = 0; i < r_.terminals.size(); ++i)
        out_ << "<a href=\"#t" << i << "\">" << HtmlText(r_.terminals[i].name) << "</a>";
    out_ << "<a href=\"#sources\">What was read</a></nav>\n";

    std::vector<const TerminalUsage*> all;
    // These pointers lead into the report's vector, so it must not grow or move while the page is
    // written.
    for (const TerminalUsage& t : r_.terminals) all.push_back(&t);

    // The fleet at a glance
    out_ << "<section id=\"terminals\"><h2>Terminals</h2><table class=\"wide\"><tr><th class=\"l\">terminal</th>"
            "<th>calls</th><th>answered</th><th>not answered</th><th>hung up</th><th>no operator</th>"
            "<th>median to answer</th><th>90th percentile</th><th>logged in</th><th>outages</th><th>restarts</th>"
            "<th>chats</th></tr>";
    for (size_t i = 0; i < r_.terminals.size(); ++i) {
        // Each terminal is added up on its own here, then again for the fleet section and for its
        // own section; nothing is kept between the three.
        const Figures f = FiguresOf({&r_.terminals[i]});
        // The count leaves out incoming calls, and there is no column for calls cut off, so the
        // outcomes in a row can add up to less than its number of calls.
        const int visitor = f.VisitorCalls();
        auto n = [&](Outcome o) { return f.outcomes[static_cast<size_t>(o)]; };
        out_ << "<tr><td class=\"l\"><a href=\"#t" << i << "\">" << HtmlText(r_.terminals[i].name) << "</a></td><td>"
             << visitor << "</td><td>" << Percent(n(Outcome::Answered), visitor) << "</td><td>" << n(Outcome::NotAnswered)
             << "</td><td>" << n(Outcome::VisitorHungUp) << "</td><td>" << n(Outcome::NoOperator) << "</td><td>"
             << SecondsOrDash(Percentile(f.answerTimes, 50)) << "</td><td>" << SecondsOrDash(Percentile(f.answerTimes, 90))
             << "</td><td>" << Percent(f.loggedIn, f.loggedIn + f.notLoggedIn + f.notRunning) << "</td><td>" << f.outages
             << "</td><td>" << f.restarts << "</td><td>" << f.chats << "</td></tr>";
    }
    out_ << "</table></section>\n";

    Section("all", "All terminals", all, true);
    // The id is built from the terminal's position and not from its name, because names may repeat
    // or hold characters that do not fit a link.
    for (size_t i = 0; i < r_.terminals.size(); ++i)
        Section("t" + Int(static_cast<std::int64_t>(i)), "Terminal " + HtmlText(r_.terminals[i].name), {&r_.terminals[i]}, false);
    Sources(info);
    out_ << "</body></html>\n";
}

} // namespace

void WriteHtml(const Report& report, const PageInfo& info, std::ostream& out) { Page(report, out).Write(info); }

void WriteCsv(const Report& report, std::ostream& out) {
    // Written in large blocks, each name converted once: a fleet's year is close to a million calls.
    std::string block = "terminal,start,weekday,hour,outcome,operators_called,first_operator,answered_by,answer_seconds,"
                        "conference_seconds,ended_with_kiosk,file,line\r\n";
    // Converted once per operator and file, in the order of the report's lists, so the indexes
    // stored in a call can be used directly. The fields are already quoted where needed and must
    // not go through CsvField again.
    std::vector<std::string> operators(report.operators.size());
    for (size_t i = 0; i < operators.size(); ++i) operators[i] = CsvField(LogTextToUtf8(report.operators[static_cast<int>(i)]));
    std::vector<std::string> files;
    for (const FileInfo& f : report.files) files.push_back(CsvField(LogTextToUtf8(f.path)));
    auto op = [&](int i) -> const std::string& {
        // The result is a reference, to save a copy per call, so the empty text for "no operator"
        // has to outlive the function call; hence static.
        static const std::string none;
        return i < 0 ? none : operators[static_cast<size_t>(i)];
    };
    for (const TerminalUsage& t : report.terminals) {
        const std::string terminal = CsvField(LogTextToUtf8(t.name));
        for (const Call& c : t.calls) {
            const std::int64_t day = DayOf(c.start);
            // Seconds since midnight, from which the time and the hour column are both made: 50829
            // gives 14:07:09 and hour 14.
            const std::int64_t second = c.start - day * kSecondsPerDay;
            int y, m, d;
            CivilFromDays(day, y, m, d);
            char stamp[64];
            // The stamp brings the comma after the terminal and the one before the outcome along
            // with it. It needs no quoting, as it holds only digits, dashes, colons, a space and a
            // weekday name.
            std::snprintf(stamp, sizeof stamp, ",%04d-%02d-%02d %02d:%02d:%02d,%s,%d,", y, m, d, static_cast<int>(second / 3600),
                          static_cast<int>(second / 60 % 60), static_cast<int>(second % 60), kWeekdays[Weekday(day)],
                          static_cast<int>(second / 3600));
            block += terminal;
            block += stamp;
            block += OutcomeName(c.outcome);
            block += ',';
            block += std::to_string(c.attempts);
            block += ',';
            block += op(c.calledOperator);
            block += ',';
            block += op(c.answeredBy);
            block += ',';
            // A missing time leaves the field empty rather than writing -1, so that a spreadsheet
            // does not count it in an average. The commas are written in any case and keep the
            // columns in place.
            if (c.answerSeconds >= 0) block += std::to_string(c.answerSeconds);
            block += ',';
            if (c.conferenceSeconds >= 0) block += std::to_string(c.conferenceSeconds);
            // Both texts hold two commas: one closes the conference column and one this column, so
            // the file stays in the twelfth of the thirteen columns.
            block += c.cutByRestart ? ",yes," : ",,";
            block += files[c.file];
            block += ',';
            block += std::to_string(c.line);
            block += "\r\n";
            // Tested after a whole row, so a block goes slightly over 1 MiB and a row is never
            // split between two writes. Clearing the text usually keeps its memory for the next
            // block.
            if (block.size() > (1 << 20)) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                block.clear();
            }
        }
    }
    // Writes what is left since the last full block; for a report without calls that is the
    // heading row alone. The state of the stream is left for the caller to check.
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

} // namespace kiosk::report
