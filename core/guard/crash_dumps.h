#pragma once
// Rules of the crash dumps: their names, how many are kept, and the log line of a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kiosk {

inline constexpr std::size_t kDumpsKept = 5;

struct DumpTime {
    int year, month, day, hour, minute, second, milliseconds;
};

// "<program>-YYYYMMDD-HHMMSS-mmm-<pid>.dmp": names sort in the order the dumps were written.
std::wstring DumpFileName(const std::wstring& program, const DumpTime& time, std::uint32_t pid);
// Whether a file name is one of this program's dumps.
bool IsDumpFileName(const std::wstring& program, const std::wstring& name);
// The oldest of this program's dumps to delete so that, with the one about to be written, at most
// `keep` remain. Other files are never named.
std::vector<std::wstring> DumpsToDelete(const std::wstring& program, std::vector<std::wstring> names,
                                        std::size_t keep = kDumpsKept);
// The one log line of a crash: the exception code and where the dump went (or why it did not).
std::wstring CrashLogLine(std::uint32_t exceptionCode, const std::wstring& dumpPath, const std::wstring& error);

} // namespace kiosk
