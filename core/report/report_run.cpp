/*
 * Turns the command line into options and carries out one run: find the terminals, read their
 * logs, write the HTML page, then the CSV if one was asked for. ParseOptions looks only at the
 * arguments and opens no file; RunReport takes the filled options and stops at the first output it
 * cannot write. Problems met while collecting the terminals do not stop the run: they are printed
 * and also handed to the page as notes.
 */
#include "report/report_run.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "report/log_reader.h"
#include "report/report_html.h"

namespace kiosk::report {

namespace fs = std::filesystem;

namespace {
// Going through char8_t makes the path read the bytes as UTF-8; a plain char string would be taken
// in the system's code page on Windows.
fs::path PathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
} // namespace

std::optional<std::int64_t> ParseDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The %c catches anything left after the day, so exactly 3 conversions are wanted:
    // "2024-3-14x" has 10 characters too, but gives 4 and is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    RawStamp stamp;
    stamp.yearFirst = true;
    stamp.field[0] = y, stamp.field[1] = m, stamp.field[2] = d;
    LocalTime t = 0;
    if (!ToLocalTime(stamp, DateOrder::YearMonthDay, t)) return std::nullopt;
    return DayOf(t);
}

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value, so the loop does not see it as an argument of its own. The
        // next argument is taken whatever it looks like, even with a leading dash. The reference a
        // still names the option afterwards, which the error texts rely on.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help" || a == "/?") {
            o.help = true;
        } else if (a == "-q" || a == "--quiet") {
            o.quiet = true;
        } else if (a == "-o" || a == "--output") {
            if (!value(v)) return false;
            o.html = PathFromUtf8(v);
        } else if (a == "--csv") {
            if (!value(v)) return false;
            o.csv = PathFromUtf8(v);
        } else if (a == "--from" || a == "--to") {
            if (!value(v)) return false;
            const auto day = ParseDate(v);
            if (!day) {
                error = a + ": not a date of the form YYYY-MM-DD: " + v;
                return false;
            }
            (a == "--from" ? o.fromDay : o.toDay) = day;
        } else if (a == "--terminal") {
            if (!value(v)) return false;
            // The first '=' splits, so the path may contain more of them: "Hall=/logs/a=b" gives
            // the name "Hall" and the path "/logs/a=b". Neither side may be empty.
            const size_t eq = v.find('=');
            if (eq == 0 || eq == std::string::npos || eq + 1 == v.size()) {
                error = "--terminal needs NAME=PATH: " + v;
                return false;
            }
            o.terminals.emplace_back(v.substr(0, eq), PathFromUtf8(v.substr(eq + 1)));
        } else if (a == "--date-order") {
            if (!value(v)) return false;
            if (v == "mdy") o.dateOrder = DateOrder::MonthDayYear;
            else if (v == "dmy") o.dateOrder = DateOrder::DayMonthYear;
            else if (v == "ymd") o.dateOrder = DateOrder::YearMonthDay;
            else {
                error = "--date-order takes mdy, dmy or ymd: " + v;
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option: " + a;
            return false;
        } else {
            // A lone "-" also ends up here as a path, since an option needs at least two
            // characters.
            o.paths.push_back(PathFromUtf8(a));
        }
    }
    // Equal days are fine and give a report of one day.
    if (o.fromDay && o.toDay && *o.fromDay > *o.toDay) {
        error = "--from is after --to";
        return false;
    }
    if (!o.help && o.paths.empty() && o.terminals.empty()) {
        error = "no log given";
        return false;
    }
    return true;
}

int RunReport(const Options& o, const std::string& generator, std::ostream& console) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    std::vector<std::string> problems;
    const auto terminals = CollectTerminals(o.paths, o.terminals, problems);
    for (const std::string& p : problems) console << "KioskReport: " << p << "\n";

    auto lastShown = started;
    bool shown = false;
    auto progress = [&](const Progress& p) {
        const auto now = Clock::now();
        // Quiet for the first second, so short runs show no progress at all; after that at most
        // one update every 500 ms.
        if (o.quiet || now - started < std::chrono::seconds(1) || now - lastShown < std::chrono::milliseconds(500)) return;
        lastShown = now;
        shown = true;
        const double share = p.bytesTotal ? 100.0 * static_cast<double>(p.bytesDone) / static_cast<double>(p.bytesTotal) : 0;
        char line[160];
        // The \r rewrites the same console line. With 2 of 5 files done it says "file 3 of 5";
        // std::min keeps it at 5 of 5 once all are done.
        std::snprintf(line, sizeof line, "\rKioskReport: %3.0f %%, file %zu of %zu, %llu lines", share,
                      std::min(p.filesDone + 1, p.filesTotal), p.filesTotal, static_cast<unsigned long long>(p.lines));
        console << line << std::flush;
    };
    Period period;
    period.fromDay = o.fromDay;
    period.toDay = o.toDay;
    const Report report = ReadLogs(terminals, period, o.dateOrder, progress);
    if (shown) console << "\n";

    // Checked before the output is opened, because opening would truncate a report left by an
    // earlier run.
    if (!report.AnythingRead()) {
        console << "KioskReport: nothing could be read (" << report.files.size() << " files, " << report.lines
                << " lines); no report written\n";
        return 1;
    }
    PageInfo info{generator, problems};
    {
        std::ofstream html(o.html, std::ios::binary);
        WriteHtml(report, info, html);
        // Closed before the test, since buffered data may fail only when it is flushed. A file
        // that could not be opened fails the same test.
        html.close();
        if (!html) {
            console << "KioskReport: cannot write " << PathText(o.html) << "\n";
            return 1;
        }
    }
    size_t calls = 0;
    for (const auto& t : report.terminals) calls += t.calls.size();
    if (o.csv) {
        // The HTML page is already complete here and stays in place if the CSV fails, though the
        // exit code is then 1.
        std::ofstream csv(*o.csv, std::ios::binary);
        WriteCsv(report, csv);
        csv.close();
        if (!csv) {
            console << "KioskReport: cannot write " << PathText(*o.csv) << "\n";
            return 1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    char summary[256];
    std::snprintf(summary, sizeof summary,
                  "KioskReport: %zu terminals, %zu files, %llu lines (%llu unreadable), %zu calls in %.2f s: ",
                  report.terminals.size(), report.files.size(), static_cast<unsigned long long>(report.lines),
                  static_cast<unsigned long long>(report.unreadable), calls, seconds);
    console << summary << PathText(o.html) << (o.csv ? ", " + PathText(*o.csv) : std::string()) << "\n";
    return 0;
}

} // namespace kiosk::report
