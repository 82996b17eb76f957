#pragma once
// Reading the logs of one or more terminals into a Report: which files belong to which terminal,
// the date order of each file, then every line streamed once through TerminalBuilder. A file is
// never held in memory (lines are read in blocks; a line longer than kMaxLineBytes keeps only its
// head), and nothing a log contains stops the reading: lines that cannot be read are counted and
// a few of them kept to be named in the report.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/log_line.h"
#include "report/usage.h"

namespace kiosk::report {

inline constexpr size_t kMaxLineBytes = 16 * 1024;
inline constexpr size_t kMaxUnreadableSamples = 40;

// Calls onLine(line, number) for each line of the file (numbers from 1, without CR LF); stops when
// it returns false. False with `error` set when the file cannot be opened or read.
bool ForEachLine(const std::filesystem::path& path, const std::function<bool(std::string_view, std::uint64_t)>& onLine,
                 std::string& error);

enum class FileKind { Kiosk, Guard };

// The guard's log is told apart by its name (VeltraneKioskGuard.exe.log, or any name with "guard").
FileKind KindOfFile(const std::filesystem::path& path);

struct TerminalInput {
    std::string name;
    std::vector<std::filesystem::path> files;
};

// Terminals from the command line's paths:
// - a file: a terminal named after the file (without ".log", ".old" and ".exe"); the kiosk's and
//   the guard's own file names give the name of their folder instead;
// - a folder: every folder in it (itself included) that holds *.log files is a terminal, named
//   by its path below the given folder (the folder's own name for the folder itself);
// - NAME=PATH (`named`): PATH, a file or a folder with everything below it, belongs to NAME.
// The same file given twice is read once. `problems` receives paths that do not exist.
std::vector<TerminalInput> CollectTerminals(const std::vector<std::filesystem::path>& paths,
                                            const std::vector<std::pair<std::string, std::filesystem::path>>& named,
                                            std::vector<std::string>& problems);

struct FileInfo {
    std::string path;      // as given, UTF-8
    std::string terminal;
    FileKind kind = FileKind::Kiosk;
    DateOrder order = DateOrder::Unknown;
    bool orderGuessed = false; // the file's dates never showed their order
    std::uint64_t lines = 0, unreadable = 0;
    std::optional<LocalTime> first, last;
    std::string error;         // it could not be read
};

struct UnreadableLine {
    std::uint32_t file = 0;
    std::uint64_t line = 0;
    std::string text; // the line's head, as read
};

struct Report {
    Period period;
    std::vector<TerminalUsage> terminals;
    Names operators;
    std::vector<FileInfo> files;
    std::vector<UnreadableLine> unreadableSamples;
    std::uint64_t lines = 0, unreadable = 0, bytes = 0;
    std::optional<LocalTime> first, last; // the stamps read, all files
    DateOrder fallbackOrder = DateOrder::MonthDayYear;
    // Something was read: at least one line with a time stamp.
    bool AnythingRead() const { return first.has_value(); }
};

struct Progress {
    std::uint64_t bytesDone = 0, bytesTotal = 0, lines = 0;
    size_t filesDone = 0, filesTotal = 0;
};

// Reads every terminal's files. `fallback` is the date order for files whose dates never show it
// and whose terminal's other files do not either (then the order most files of the run showed is
// taken before it). `progress` is called now and then.
Report ReadLogs(const std::vector<TerminalInput>& terminals, Period period, DateOrder fallback,
                const std::function<void(const Progress&)>& progress = {});

// Text for people: the path as UTF-8.
std::string PathText(const std::filesystem::path& path);

} // namespace kiosk::report
