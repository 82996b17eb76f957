// The usage report's reading of a session log: logs are outside input once collected from a fleet.
// Whatever the bytes, the lines are read, the terminal's figures stay consistent, and the page
// and the CSV written from them carry no markup from the log.
#include "fuzz_input.h"
#include "report/log_reader.h"
#include "report/report_html.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace kiosk::report;
    FuzzedDataProvider in(data, size);
    const auto order = static_cast<DateOrder>(in.ConsumeIntegralInRange<int>(0, 3));
    // The first guardLines lines go to the builder as guard lines and the rest as kiosk lines, so
    // one input covers both kinds, or only kiosk lines when the number is 0.
    const size_t guardLines = in.ConsumeIntegralInRange<size_t>(0, 8);
    const std::string text = in.ConsumeRemainingBytesAsString();

    Report report;
    report.files.push_back({"fuzz.log", "t", FileKind::Kiosk});
    report.terminals.resize(1);
    report.terminals[0].name = "t";
    TerminalBuilder builder(report.terminals[0], report.operators, {});
    size_t number = 0;
    // The condition is <= so that empty text still gives one empty line, and "a\n" gives "a" and
    // then "". With no newline left, end becomes text.size() and start passes it, which ends the
    // loop.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        const LogLine parsed = ParseLogLine(line);
        // A non-empty parsed.text is a view that must lie wholly inside the line it was parsed
        // from.
        if (!parsed.text.empty() &&
            (parsed.text.data() < line.data() || parsed.text.data() + parsed.text.size() > line.data() + line.size()))
            __builtin_trap();
        ++number;
        // Separators are passed on before the filter below, which would drop one that has no
        // number or readable stamp.
        if (parsed.kind == LineKind::Separator && number > guardLines) builder.KioskSeparator();
        LocalTime t = 0;
        if (parsed.number == 0 || !ToLocalTime(parsed.stamp, order, t)) continue;
        if (number <= guardLines)
            builder.GuardLine(parsed, t);
        else
            builder.KioskLine(parsed, t, 0, number);
    }
    builder.Finish();

    const TerminalUsage& usage = report.terminals[0];
    std::int64_t observed = 0;
    for (const auto& [day, a] : usage.availability) {
        if (a.loggedIn < 0 || a.loggedIn > a.observed || a.observed > kSecondsPerDay) __builtin_trap();
        observed += a.observed;
    }
    // Observed time splits into exactly three states, so the days' sum must equal their total,
    // with no second lost or counted twice.
    if (observed != usage.loggedInSeconds + usage.notLoggedInSeconds + usage.notRunningSeconds) __builtin_trap();
    for (const Call& c : usage.calls) {
        // The durations may go down to -1 but no lower. A non-negative answeredBy must be a valid
        // index into report.operators.
        if (c.answerSeconds < -1 || c.conferenceSeconds < -1 || c.attempts < 0) __builtin_trap();
        if (c.answeredBy >= static_cast<int>(report.operators.size())) __builtin_trap();
    }
    for (const Outage& o : usage.outages)
        if (o.end - o.start < kOutageMinSeconds) __builtin_trap();

    // Raw input is added as a sample, so the markup check below meets unparsed log text even when
    // no line was readable.
    report.unreadableSamples.push_back({0, 1, text.substr(0, 200)});
    std::ostringstream html, csv;
    WriteHtml(report, {"fuzz", {}}, html);
    WriteCsv(report, csv);
    const std::string page = html.str();
    if (page.find("<script") != std::string::npos || page.find("<img") != std::string::npos) __builtin_trap();
    return 0;
}
