#pragma once
// KioskReport's command line and run, shared by the Windows and the native program.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "report/log_line.h"

namespace kiosk::report {

struct Options {
    std::vector<std::filesystem::path> paths;
    std::vector<std::pair<std::string, std::filesystem::path>> terminals; // --terminal NAME=PATH
    std::optional<std::int64_t> fromDay, toDay;
    std::filesystem::path html = "report.html";
    std::optional<std::filesystem::path> csv;
    DateOrder dateOrder = DateOrder::MonthDayYear; // for files whose dates never show their order
    bool quiet = false;
    bool help = false;
};

inline constexpr const char kUsage[] =
    "usage: KioskReport [options] PATH...\n"
    "  PATH                   a session log, or a folder of logs (a folder per terminal below it)\n"
    "  --terminal NAME=PATH   the log or folder PATH is the terminal NAME (repeatable)\n"
    "  --from YYYY-MM-DD      first day of the report\n"
    "  --to YYYY-MM-DD        last day of the report\n"
    "  -o FILE                the HTML report (default report.html)\n"
    "  --csv FILE             also the calls as CSV\n"
    "  --date-order ORDER     mdy, dmy or ymd: how to read dates that never show their order (default mdy)\n"
    "  -q, --quiet            no progress line\n";

// The arguments after the program's name, as UTF-8. False with `error` on a wrong command line.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// "2024-03-14" as days since 1970-01-01.
std::optional<std::int64_t> ParseDate(const std::string& text);

// Reads, writes the report (and the CSV) and returns the exit code: 0, or 1 when nothing could be
// read or written. Progress and the summary go to `console`.
int RunReport(const Options& options, const std::string& generator, std::ostream& console);

} // namespace kiosk::report
