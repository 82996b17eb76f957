/*
 * Writes the session log one line at a time, opening and closing the file for each, so that no
 * handle stays open between lines. Append, Size and Rotate share a path that is worked out at
 * first use; Append clears it while it works and puts it back after a complete write, which makes
 * the next call start afresh after a failure. Without APPDATA they do nothing, and errors in
 * writing or renaming are thrown with the system's text.
 */
#include "system/log_file.h"

#include "base/files.h"
#include "base/kiosk_error.h"
#include "base/raii.h"

#include <string>

namespace kiosk::win {
namespace {

// Creates the folder and each missing parent; failures show up when the file is opened.
void CreateFolders(const std::wstring& folder) {
    // Each separator ends one parent: "C:\a\b" tries "C:" and then "C:\a". A leading separator has
    // no name before it and is skipped.
    for (std::size_t pos = folder.find_first_of(L"\\/"); pos != std::wstring::npos;
         pos = folder.find_first_of(L"\\/", pos + 1)) {
        if (pos > 0) ::CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    }
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

// The text in the ANSI code page; characters it lacks become its default character.
std::string ToAnsi(const std::wstring& text) {
    if (text.empty()) return {};
    const int len = static_cast<int>(text.size());
    // Measures first, because one character may take more than one byte in the ANSI code page. The
    // length is passed explicitly, so no NUL is counted.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, text.data(), len, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

[[noreturn]] void ThrowWriteError(const std::wstring& path, DWORD code) {
    throw KioskError(L"Cannot write the log file " + path + L": " + SystemErrorText(code));
}

} // namespace

std::wstring SystemErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory in `buffer`, which
    // LocalFree must release. IGNORE_INSERTS leaves placeholders such as %1 as they are, since no
    // arguments are passed for them.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    // A code without a system text still gives a usable message, such as "error 12345".
    if (text.empty()) text = L"error " + std::to_wstring(code);
    return text;
}

bool LogFile::ResolvePath() {
    const std::wstring appData = EnvironmentVariable(L"APPDATA");
    if (appData.empty()) return false;
    path_ = kiosk::LogFileName(appData, exeFileName_.empty() ? ModuleFileName() : exeFileName_);
    folder_ = kiosk::LogFolder(appData);
    CreateFolders(folder_);
    return true;
}

std::wstring SessionLogPath() {
    const std::wstring appData = EnvironmentVariable(L"APPDATA");
    return appData.empty() ? std::wstring() : kiosk::LogFileName(appData, ModuleFileName());
}

std::uint64_t LogFile::Size() {
    if (path_.empty() && !ResolvePath()) return 0;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void LogFile::Rotate() {
    if (path_.empty() && !ResolvePath()) return;
    // The path stays set, so the next Append creates a new file under the old name.
    if (!::MoveFileExW(path_.c_str(), kiosk::RotatedLogFileName(path_).c_str(), MOVEFILE_REPLACE_EXISTING))
        ThrowWriteError(path_, ::GetLastError());
}

void LogFile::Append(const std::wstring& line) {
    if (path_.empty() && !ResolvePath()) return;
    const std::wstring path = path_;
    path_.clear(); // until this line is on disk: any failure has the next line work the path out anew

    const std::string bytes = ToAnsi(line + L"\r\n");
    auto open = [&] {
        // Append access puts each write at the file's current end, even if another process has
        // added to it meanwhile. OPEN_ALWAYS creates a missing file but not a missing folder.
        return UniqueFile(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    UniqueFile file = open();
    if (!file && ::GetLastError() == ERROR_PATH_NOT_FOUND) {
        CreateFolders(folder_); // the folder went away since the last line
        file = open();
    }
    // Reached with the error of the last attempt, whether that was the first or the second.
    if (!file) ThrowWriteError(path, ::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        ThrowWriteError(path, ::GetLastError());
    }
    // A write can succeed and still be short, for which the system sets no error; a code is
    // supplied here.
    if (written != bytes.size()) ThrowWriteError(path, ERROR_WRITE_FAULT);
    // Closed by hand because the wrapper's destructor could not report a failure; release() gives
    // up the handle first, so it is not closed twice.
    if (!::CloseHandle(file.release())) ThrowWriteError(path, ::GetLastError());
    path_ = path;
}

} // namespace kiosk::win
