/*
 * Starts the program anew after the message loop has ended, and reports a start that fails as a
 * log line. FinishRestart acts only when a restart was the request that stood, and hands
 * StartExecutable's exception text to the log, so the caller sees a plain true or false.
 */
#include "system/app_exit.h"

#include "base/guarded.h"
#include "base/kiosk_error.h"
#include "system/log_file.h"

namespace kiosk::win {

void StartExecutable(const std::wstring& path) {
    if (path.empty()) throw KioskError(L"Cannot find the program's own file");
    // CreateProcessW may write into its command line, so it gets a string of its own.
    std::wstring commandLine = kiosk::RestartCommandLine(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        const DWORD error = ::GetLastError();
        throw KioskError(L"Cannot start " + path + L": " + SystemErrorText(error));
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

bool AppExit::FinishRestart(const std::wstring& exePath,
                            const std::function<void(const std::wstring&)>& log) const noexcept {
    if (kind_ != Kind::Restart) return false;
    return Contain([&] { StartExecutable(exePath); },
                   [&](const std::wstring& reason) {
                       if (log) log(kiosk::kRestartFailedPrefix + reason);
                   });
}

} // namespace kiosk::win
