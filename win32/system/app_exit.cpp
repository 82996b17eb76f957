#include "system/app_exit.h"

#include "base/kiosk_error.h"
#include "system/log_file.h"
#include "base/raii.h"

namespace kiosk::win {

std::wstring OwnExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) throw KioskError(L"Cannot find the program's own file: " + SystemErrorText(::GetLastError()));
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void StartOwnExecutable() {
    const std::wstring path = OwnExecutablePath();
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

bool FileExistsFollowingLinks(const std::wstring& path) {
    // GetFileAttributesW describes a link itself, so a link to a missing file would count as a
    // file. Opening the path follows links to their target; only the attributes are asked for.
    UniqueFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return false;
    return !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace kiosk::win
