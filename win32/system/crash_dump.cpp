/*
 * Records a crash of the process and then ends it. InstallCrashHandler stores the folder, the name
 * prefix and the dump function in one shared state and hooks both the unhandled-exception filter
 * and std::terminate. On a crash the filter has WriteDump clear old dumps and write a new one,
 * passes a line to the logger if one is set, and terminates with the exception code. A dump that
 * cannot be written still leaves its reason in that line.
 */
#include "system/crash_dump.h"

#include <windows.h>
#include <dbghelp.h>

#include <exception>
#include <vector>

#include "guard/crash_dumps.h"
#include "system/log_file.h"
#include "base/raii.h"

namespace kiosk::win {
namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

struct CrashState {
    std::wstring folder;
    std::wstring program;
    MiniDumpWriteDumpFn writeDump = nullptr;
    std::wstring loadError;
    CrashLogger logger;
};

// Built at the first call, which InstallCrashHandler makes, so the state already exists when the
// filter needs it.
CrashState& State() {
    static CrashState state;
    return state;
}

// Set to 1 by the first thread that enters the filter and not reset, since the process ends there.
volatile LONG g_entered = 0;

// Gives bare file names without the folder; a folder that cannot be searched gives an empty list.
std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

void CreateFolders(const std::wstring& folder) {
    // For "C:\a\b" this tries "C:" and "C:\a", and the call after the loop makes the full path.
    // Results are ignored because a folder that exists also counts as a failure; a real one shows
    // when the dump file is opened.
    for (std::size_t pos = folder.find_first_of(L"\\/"); pos != std::wstring::npos;
         pos = folder.find_first_of(L"\\/", pos + 1))
        if (pos > 0) ::CreateDirectoryW(folder.substr(0, pos).c_str(), nullptr);
    ::CreateDirectoryW(folder.c_str(), nullptr);
}

// Writes the dump; the path written, or empty with the reason in `error`.
std::wstring WriteDump(EXCEPTION_POINTERS* pointers, std::wstring& error) {
    CrashState& s = State();
    if (!s.writeDump) {
        error = s.loadError.empty() ? L"dbghelp is not available" : s.loadError;
        return {};
    }
    if (s.folder.empty()) {
        error = L"no folder for crash dumps (APPDATA is not set)";
        return {};
    }
    CreateFolders(s.folder);
    // Done before the new file is created, so the new dump is not among the names to choose from.
    // An old dump that cannot be deleted does not stop the new one.
    for (const std::wstring& old : DumpsToDelete(s.program, FilesIn(s.folder)))
        ::DeleteFileW((s.folder + L"\\" + old).c_str());
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    const std::wstring path =
        s.folder + L"\\" +
        DumpFileName(s.program, {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds},
                     ::GetCurrentProcessId());
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        error = SystemErrorText(::GetLastError());
        return {};
    }
    MINIDUMP_EXCEPTION_INFORMATION info{};
    // The filter runs on the thread that raised the exception, so the current thread is the one to
    // mark in the dump.
    info.ThreadId = ::GetCurrentThreadId();
    info.ExceptionPointers = pointers;
    // The exception pointers are addresses in this same process.
    info.ClientPointers = FALSE;
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);
    if (!s.writeDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.get(), type, &info, nullptr, nullptr)) {
        error = SystemErrorText(::GetLastError());
        // The file was opened without sharing, so it must be closed before it can be deleted; a
        // half-written dump is not kept.
        file.reset();
        ::DeleteFileW(path.c_str());
        return {};
    }
    return path;
}

LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS* pointers) {
    // Zero would look like a normal exit, so a missing record or a code of 0 ends the process with
    // 1.
    const DWORD code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 1;
    // A second thread in trouble at the same time, or a fault while writing: end at once.
    if (::InterlockedExchange(&g_entered, 1) != 0) ::TerminateProcess(::GetCurrentProcess(), code ? code : 1);
    // Building strings or calling the logger may throw; whatever is thrown must not keep the code
    // from reaching TerminateProcess below.
    try {
        std::wstring error;
        const std::wstring path = WriteDump(pointers, error);
        if (State().logger) State().logger(CrashLogLine(code, path, error));
    } catch (...) {
    }
    // Ends here rather than letting the system's error reporting (or a debugger) keep the
    // process alive: the guard sees the exit code and starts a new kiosk.
    ::TerminateProcess(::GetCurrentProcess(), code ? code : 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void InstallCrashHandler(const std::wstring& dumpsFolder, const std::wstring& program) {
    CrashState& s = State();
    s.folder = dumpsFolder;
    s.program = program;
    // The library is not freed, as the stored function pointer must stay valid until the process
    // ends.
    HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (dbghelp)
        s.writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
            reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    else
        s.loadError = L"dbghelp.dll: " + SystemErrorText(::GetLastError());
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    ::SetUnhandledExceptionFilter(&UnhandledFilter);
    // A C++ exception that nothing catches ends in std::terminate, which would abort without a
    // trace: turn it into a structured exception so that it is dumped and logged like any other.
    std::set_terminate([] {
        ::RaiseException(kUncaughtCppExceptionCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        ::TerminateProcess(::GetCurrentProcess(), kUncaughtCppExceptionCode);
    });
}

void SetCrashLogger(CrashLogger logger) { State().logger = std::move(logger); }

// An empty log folder stays empty instead of becoming "\dumps" at the drive's root; WriteDump then
// reports that it has no folder.
std::wstring DumpsFolderFor(const std::wstring& logFolder) {
    return logFolder.empty() ? std::wstring() : logFolder + L"\\dumps";
}

} // namespace kiosk::win
