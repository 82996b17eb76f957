#pragma once
// The kiosk's last word on an unhandled exception: a minidump in a dumps folder beside the log
// (the newest five are kept), one log line, and an exit code that is the exception's code.
#include <functional>
#include <string>

namespace kiosk::win {

// Exception code of a C++ exception that nothing caught (std::terminate).
inline constexpr unsigned long kUncaughtCppExceptionCode = 0xE0C0DE01;

// Writes one line to the session log; must not throw.
using CrashLogger = std::function<void(const std::wstring&)>;

// Installs the process's unhandled-exception filter. dumpsFolder: where the dumps go (created when
// needed); program: the dumps' name prefix. dbghelp is loaded now, from the system folder only, so
// that nothing needs loading once the process is in trouble.
void InstallCrashHandler(const std::wstring& dumpsFolder, const std::wstring& program);
// Sets the logger; an empty one logs nothing.
void SetCrashLogger(CrashLogger logger);

// The dumps folder for a log folder: "<log folder>\dumps".
std::wstring DumpsFolderFor(const std::wstring& logFolder);

} // namespace kiosk::win
