#pragma once
// The usage report as one self-contained HTML page (inline CSS and SVG charts, no scripts, nothing
// fetched, readable printed), and the calls as CSV for spreadsheets.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "report/log_reader.h"

namespace kiosk::report {

// The ids of the charts every section of the page carries (data-chart="..."), in page order.
inline constexpr const char* kChartIds[] = {"calls-per-day", "calls-by-hour",      "outcomes", "answer-time",
                                            "conference-length", "operators", "availability", "chats"};

struct PageInfo {
    std::string generator;           // "KioskReport 1.0.0"
    std::vector<std::string> notes;  // e.g. paths that were not found
};

void WriteHtml(const Report& report, const PageInfo& info, std::ostream& out);
void WriteCsv(const Report& report, std::ostream& out);

// Text from a log (the kiosk's ANSI code page, or UTF-8) as UTF-8: valid UTF-8 stays, other bytes
// are read as Windows-1252; control characters become U+FFFD.
std::string LogTextToUtf8(std::string_view bytes);
// LogTextToUtf8, then & < > " ' escaped for HTML text and attributes.
std::string HtmlText(std::string_view bytes);
// One CSV field: quoted when needed; a text that a spreadsheet would take for a formula
// (= + - @ at its start) is kept as text by a leading apostrophe.
std::string CsvField(std::string_view utf8);

// "2024-03-14 09:05" (seconds: "2024-03-14 09:05:07").
std::string TimeText(LocalTime t, bool seconds = false);
std::string DateText(std::int64_t day);
// "3 h 05 min", "42 s".
std::string DurationText(std::int64_t seconds);

} // namespace kiosk::report
