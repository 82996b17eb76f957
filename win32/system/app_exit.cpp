#include "system/app_exit.h"

#include "base/files.h"
#include "base/kiosk_error.h"
#include "system/log_file.h"

namespace kiosk::win {

void StartOwnExecutable() {
    const std::wstring path = ModulePath();
    if (path.empty()) throw KioskError(L"Cannot find the program's own file: " + SystemErrorText(::GetLastError()));
    std::wstring commandLine = kiosk::RestartCommandLine(path);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        throw KioskError(L"Cannot start " + path + L": " + SystemErrorText(::GetLastError()));
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

} // namespace kiosk::win
