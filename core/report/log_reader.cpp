/*
 * Finds the log files of the terminals and reads them into one Report. CollectTerminals turns
 * paths into terminals with their files, and ReadLogs takes that list. ReadLogs goes over the
 * files twice: Survey looks for evidence of the date order, then the main pass parses the lines,
 * converts their times and feeds a TerminalBuilder per terminal. Both passes go through
 * ForEachLine, which hands out one line at a time without loading the file whole. The order must
 * be settled before the main pass, since both the sorting of files and the times of their lines
 * depend on it.
 */
#include "report/log_reader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace kiosk::report {

namespace fs = std::filesystem;

// u8string yields char8_t elements, which do not convert to std::string by themselves; the bytes
// are copied one by one and stay UTF-8.
std::string PathText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Calls onLine with each line and its number, counted from 1, until it returns false. Stopping
// early is still success; false means that the file could not be opened. The view points into a
// buffer that is reused, so a callback must copy what it wants to keep.
bool ForEachLine(const fs::path& path, const std::function<bool(std::string_view, std::uint64_t)>& onLine,
                 std::string& error) {
    std::filebuf file;
    if (!file.open(path, std::ios::in | std::ios::binary)) {
        error = "cannot be opened";
        return false;
    }
    constexpr size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> block(new char[kBlock]);
    std::string partial; // a line that runs over the end of a block (its head only)
    std::uint64_t number = 0;
    auto append = [&](const char* from, const char* to) {
        // Lines are cut at kMaxLineBytes: the excess is dropped, so a file without line ends
        // cannot fill the memory. The inner min keeps the unsigned subtraction from wrapping.
        const size_t room = kMaxLineBytes - std::min(partial.size(), kMaxLineBytes);
        partial.append(from, std::min<size_t>(room, static_cast<size_t>(to - from)));
    };
    for (;;) {
        const std::streamsize got = file.sgetn(block.get(), static_cast<std::streamsize>(kBlock));
        if (got <= 0) break;
        const char* p = block.get();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!nl) {
                // The line goes on in the next block, which will overwrite this one, so its head
                // has to be copied out.
                append(p, end);
                break;
            }
            std::string_view line;
            if (partial.empty()) {
                // A line that lies whole within the block is passed on as a view, without a copy.
                line = std::string_view(p, std::min<size_t>(static_cast<size_t>(nl - p), kMaxLineBytes));
            } else {
                append(p, nl);
                line = partial;
            }
            // Done after the two parts are joined, so a CR at the end of one block and its LF at
            // the start of the next are still removed together.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!onLine(line, ++number)) return true;
            // Only now, as `line` may have been a view of this string during the call.
            partial.clear();
            p = nl + 1;
        }
        // A short read means the end of the file, which saves a further read.
        if (got < static_cast<std::streamsize>(kBlock)) break;
    }
    if (!partial.empty()) onLine(partial, ++number); // the last line, cut short without its CR LF
    return true;
}

namespace {

// Changes only A to Z, so the bytes of other UTF-8 characters stay intact.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsLogFile(const fs::path& path) {
    const std::string name = Lower(PathText(path.filename()));
    // The name needs something before the extension: a file called just ".log" is passed over.
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// The suffix must be given in lower case, since only the end of `s` is lowered.
bool EndsWithLower(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

std::string FolderName(const fs::path& folder) {
    fs::path p = folder;
    // A path that ends in a slash has no file name; its parent is the same folder without the
    // slash. A root folder has no name at all and ends up as "logs".
    if (!p.has_filename()) p = p.parent_path();
    std::string name = PathText(p.filename());
    if (name.empty() || name == ".") name = PathText(fs::absolute(p).filename());
    return name.empty() ? "logs" : name;
}

std::string FileTerminalName(const fs::path& file) {
    std::string name = PathText(file.filename());
    // The order of the suffixes matters, as each is tried once from the end inwards:
    // "lobby.exe.old.log" loses .log, .old and .exe and becomes "lobby".
    for (const char* suffix : {".log", ".old", ".exe"})
        if (EndsWithLower(name, suffix)) name.resize(name.size() - std::strlen(suffix));
    const std::string lower = Lower(name);
    // These two names are the same on different terminals and would merge their logs into one, so
    // the folder's name is used in their place.
    if (lower == "veltranekiosk" || lower == "veltranekioskguard" || name.empty()) return FolderName(file.parent_path());
    return name;
}

} // namespace

FileKind KindOfFile(const fs::path& path) {
    // Only the file's own name counts, in either case, not its folders. A kiosk log with "guard"
    // anywhere in its name would be read as a guard's log.
    return Lower(PathText(path.filename())).find("guard") != std::string::npos ? FileKind::Guard : FileKind::Kiosk;
}

// Groups the files by terminal name, sorted by that name. Paths that yield the same name are
// merged into one terminal. A path that does not exist is noted in `problems` and the rest goes
// on.
std::vector<TerminalInput> CollectTerminals(const std::vector<fs::path>& paths,
                                            const std::vector<std::pair<std::string, fs::path>>& named,
                                            std::vector<std::string>& problems) {
    std::map<std::string, std::vector<fs::path>> byName;
    std::vector<std::string> order;
    std::set<fs::path> seen;
    auto add = [&](const std::string& terminal, const fs::path& file) {
        std::error_code ec;
        // Resolves links and dot parts, so a file reached by two routes is recognised as one and
        // its lines are not counted twice.
        fs::path key = fs::weakly_canonical(file, ec);
        if (ec) key = fs::absolute(file, ec);
        // Returns before the terminal is created, so a duplicate leaves no terminal without files
        // behind.
        if (!seen.insert(key).second) return;
        auto [it, fresh] = byName.try_emplace(terminal);
        if (fresh) order.push_back(terminal);
        it->second.push_back(file);
    };
    auto logsBelow = [&](const fs::path& folder, const std::function<void(const fs::path&)>& each) {
        std::error_code ec;
        std::vector<fs::path> found;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            // A separate error code: trouble with one file must not set `ec`, which would end the
            // walk.
            std::error_code fileEc;
            if (it->is_regular_file(fileEc) && IsLogFile(it->path())) found.push_back(it->path());
        }
        // An error ends the walk, but the files found up to then are still used.
        if (ec) problems.push_back(PathText(folder) + ": " + ec.message());
        // A directory walk has no set order; sorting makes the result repeatable.
        std::sort(found.begin(), found.end());
        for (const fs::path& file : found) each(file);
    };

    // The named paths come first because the first claim on a file wins: a file given a name here
    // keeps it when a plain path covers it too.
    for (const auto& entry : named) {
        const std::string& name = entry.first;
        const fs::path& path = entry.second;
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            logsBelow(path, [&](const fs::path& file) { add(name, file); });
        } else if (fs::exists(path, ec)) {
            // A file given directly is taken whatever its extension; the .log test applies to
            // folders only.
            add(name, path);
        } else {
            problems.push_back(PathText(path) + ": not found");
        }
    }
    for (const fs::path& path : paths) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            logsBelow(path, [&](const fs::path& file) {
                // The terminal is named after the subfolder: below "logs", "logs/lobby/a.log"
                // belongs to "lobby" and "logs/a/b/x.log" to "a/b". A file directly in the folder
                // takes the folder's own name.
                const fs::path rel = file.parent_path().lexically_relative(path);
                const std::string relText = PathText(rel.generic_string());
                add(relText.empty() || relText == "." ? FolderName(path) : relText, file);
            });
        } else if (fs::exists(path, ec)) {
            add(FileTerminalName(path), path);
        } else {
            problems.push_back(PathText(path) + ": not found");
        }
    }
    std::sort(order.begin(), order.end());
    std::vector<TerminalInput> out;
    for (const std::string& name : order) out.push_back({name, byName[name]});
    return out;
}

namespace {

struct FileToRead {
    size_t terminal = 0;
    fs::path path;
    std::uint32_t index = 0; // in Report::files
    DateOrder evidence = DateOrder::Unknown;
    std::optional<RawStamp> firstStamp;
    std::uint64_t size = 0;
    bool old = false;        // "x.old.log": older than "x.log"
};

// Reads the file's head until a date shows its order (often the first line; at worst the file).
void Survey(FileToRead& f) {
    std::string error;
    ForEachLine(f.path, [&](std::string_view text, std::uint64_t) {
        const LogLine line = ParseLogLine(text);
        // Number 0 marks a line without a parsed stamp, such as a separator or a continuation.
        if (line.number == 0) return true;
        if (!f.firstStamp) f.firstStamp = line.stamp;
        f.evidence = OrderEvidence(line.stamp);
        // Returning false ends the reading at the first stamp that settles the order. An open
        // error is dropped here because the main pass opens the file again and records it.
        return f.evidence == DateOrder::Unknown;
    }, error);
}

} // namespace

Report ReadLogs(const std::vector<TerminalInput>& terminals, Period period, DateOrder fallback,
                const std::function<void(const Progress&)>& progress) {
    Report report;
    report.period = period;
    std::vector<FileToRead> files;
    Progress shown;
    for (size_t t = 0; t < terminals.size(); ++t) {
        for (const fs::path& path : terminals[t].files) {
            FileToRead f;
            f.terminal = t;
            f.path = path;
            f.index = static_cast<std::uint32_t>(report.files.size());
            std::error_code ec;
            f.size = fs::file_size(path, ec);
            // On failure file_size returns the largest value of its type, which would spoil the
            // byte total.
            if (ec) f.size = 0;
            f.old = EndsWithLower(PathText(path.filename()), ".old.log");
            FileInfo info;
            info.path = PathText(path);
            info.terminal = terminals[t].name;
            info.kind = KindOfFile(path);
            report.files.push_back(std::move(info));
            shown.bytesTotal += f.size;
            files.push_back(std::move(f));
        }
    }
    shown.filesTotal = files.size();

    // The date order: the file's own, else its terminal's, else the run's most common, else the fallback.
    for (FileToRead& f : files) Survey(f);
    std::map<size_t, DateOrder> terminalOrder;
    std::map<DateOrder, int> votes;
    for (const FileToRead& f : files) {
        if (f.evidence == DateOrder::Unknown) continue;
        // try_emplace keeps the first entry, so the first file of a terminal with evidence decides
        // for those without.
        terminalOrder.try_emplace(f.terminal, f.evidence);
        ++votes[f.evidence];
    }
    DateOrder runOrder = fallback == DateOrder::Unknown ? DateOrder::MonthDayYear : fallback;
    int best = 0;
    for (const auto& [order, n] : votes)
        if (order != DateOrder::YearMonthDay && n > best) best = n, runOrder = order;
    report.fallbackOrder = runOrder;
    for (FileToRead& f : files) {
        FileInfo& info = report.files[f.index];
        if (f.evidence != DateOrder::Unknown) {
            info.order = f.evidence;
        } else {
            auto it = terminalOrder.find(f.terminal);
            info.order = it != terminalOrder.end() && it->second != DateOrder::YearMonthDay ? it->second : runOrder;
            // Marks a file whose dates could be read either way; a file without any stamp has
            // nothing to guess.
            info.orderGuessed = f.firstStamp.has_value() && !f.firstStamp->yearFirst;
        }
    }

    // Sized once before the loop, so the reference handed to a builder is not invalidated by
    // growth.
    report.terminals.resize(terminals.size());
    for (size_t t = 0; t < terminals.size(); ++t) {
        TerminalUsage& usage = report.terminals[t];
        usage.name = terminals[t].name;
        TerminalBuilder builder(usage, report.operators, period);

        std::vector<FileToRead*> mine;
        for (FileToRead& f : files)
            if (f.terminal == t) mine.push_back(&f);
        auto firstTime = [&](const FileToRead* f) {
            LocalTime at = 0;
            // Files without a usable first time get 0 and sort ahead, since accepted dates start
            // in the year 2000.
            if (!f->firstStamp || !ToLocalTime(*f->firstStamp, report.files[f->index].order, at)) return LocalTime{0};
            return at;
        };
        // Guard files first (their events are looked up by time), then the kiosk's, oldest first.
        std::stable_sort(mine.begin(), mine.end(), [&](const FileToRead* a, const FileToRead* b) {
            const FileKind ka = report.files[a->index].kind, kb = report.files[b->index].kind;
            if (ka != kb) return ka == FileKind::Guard;
            const LocalTime ta = firstTime(a), tb = firstTime(b);
            if (ta != tb) return ta < tb;
            // When both start at the same time, the older file goes first; beyond that the stable
            // sort keeps the order of the input.
            return a->old && !b->old;
        });

        for (FileToRead* f : mine) {
            FileInfo& info = report.files[f->index];
            const bool guard = info.kind == FileKind::Guard;
            std::uint64_t unreadableHere = 0;
            std::uint64_t bytesHere = 0;
            auto unreadable = [&](std::string_view text, std::uint64_t number) {
                ++info.unreadable;
                ++report.unreadable;
                // At most five samples per file, so one damaged log cannot use up the whole list.
                // The text is copied, as the view does not outlive the callback.
                if (++unreadableHere <= 5 && report.unreadableSamples.size() < kMaxUnreadableSamples)
                    report.unreadableSamples.push_back({f->index, number, std::string(text.substr(0, 200))});
            };
            const bool ok = ForEachLine(f->path, [&](std::string_view text, std::uint64_t number) {
                ++info.lines;
                ++report.lines;
                bytesHere += text.size() + 1;
                // Reports once every 65536 lines, counted over the whole run. bytesHere is moved
                // into the total and set to 0, so the addition after the file does not count those
                // bytes twice.
                if ((report.lines & 0xFFFF) == 0 && progress) {
                    shown.bytesDone += bytesHere;
                    bytesHere = 0;
                    shown.lines = report.lines;
                    progress(shown);
                }
                const LogLine line = ParseLogLine(text);
                // Lines without a stamp have to leave here: their date is 0/0/0, which ToLocalTime
                // would refuse, and they would be counted as unreadable.
                switch (line.kind) {
                case LineKind::Empty:
                case LineKind::Continuation: return true;
                case LineKind::Separator:
                    if (!guard) builder.KioskSeparator();
                    return true;
                case LineKind::Unreadable:
                    unreadable(text, number);
                    return true;
                default: break;
                }
                LocalTime at = 0;
                // A stamp can parse and still be no date under the chosen order: 14/3/2024 read as
                // MonthDayYear would be month 14.
                if (!ToLocalTime(line.stamp, info.order, at)) {
                    unreadable(text, number);
                    return true;
                }
                // The file's first and last follow the order of its lines, while the report's are
                // the earliest and latest over all files. The period plays no part here; it is
                // only passed to the builder.
                if (!info.first) info.first = at;
                info.last = at;
                if (!report.first || at < *report.first) report.first = at;
                if (!report.last || at > *report.last) report.last = at;
                if (guard)
                    builder.GuardLine(line, at);
                else
                    builder.KioskLine(line, at, f->index, number);
                return true;
            }, info.error);
            (void)ok;
            // Adds the bytes left since the last progress call. A file that could not be opened
            // also counts as done, with its reason in info.error.
            shown.bytesDone += bytesHere;
            ++shown.filesDone;
            report.bytes += f->size;
        }
        // Called once all files of the terminal, the guard's and the kiosk's, have been fed in.
        builder.Finish();
    }
    shown.lines = report.lines;
    // A last call with the final totals; a run of fewer than 65536 lines gets no other.
    if (progress) progress(shown);
    return report;
}

} // namespace kiosk::report
