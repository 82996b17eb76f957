// VeltraneKioskGuard: keeps one kiosk running. It starts VeltraneKiosk.exe (beside it) when no kiosk
// runs, restarts it when its window has gone, ends and replaces a kiosk that stops answering, and
// respects a kiosk ended by "-terminate" until it is told "-resume". "-stop" ends a running guard.
// It shows no window: a message-only window takes the switches of a second start, and a hidden
// top-level window hears of the session's end (message-only windows are not told), after which
// nothing is started.
// Every decision is made by kiosk::guard::GuardPolicy; this file observes, acts and logs.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "system/clock.h"
#include "guard/guard.h"
#include "system/log_file.h"
#include "system/policy_store.h"
#include "base/raii.h"
#include "system/registry.h"
#include "base/session_log.h"
#include "eventlog/event_log.h"
#include "base/system_library.h"
#include "settings/settings_ext.h"
#include "kiosk/startup.h"
#include "base/text.h"

namespace {

using namespace kiosk::guard;
using kiosk::win::UniqueHandle;

std::vector<std::wstring> Arguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
    ::LocalFree(argv);
    return args;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Running processes whose executable is the kiosk's.
std::vector<std::uint32_t> KioskProcesses() {
    std::vector<std::uint32_t> pids;
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) {
        snapshot.release();
        return pids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = ::Process32FirstW(snapshot.get(), &entry); ok; ok = ::Process32NextW(snapshot.get(), &entry))
        if (::lstrcmpiW(entry.szExeFile, kKioskExeName) == 0) pids.push_back(entry.th32ProcessID);
    return pids;
}

class Guard {
public:
    Guard(HINSTANCE instance, GuardTimings timings)
        : instance_(instance), timings_(timings), policy_(timings), log_(logFile_, clock_),
          eventLog_([this](const std::wstring& line) { log_.Write(line); }) {
        log_.SetEnabled(true);
        log_.SetObserver(&eventLog_.Observer()); // the guard's lines become Event Log events
        kioskPath_ = FolderOf(kiosk::win::ModulePath()) + L"\\" + kKioskExeName;
    }

    void SetLogSizeLimit(std::uint64_t bytes) { log_.SetSizeLimit(bytes); }
    void SetEventLogEnabled(bool enabled) { eventLog_.SetEnabled(enabled); }

    bool CreateWindowForSwitches() {
        hwnd_ = CreateGuardWindow(kGuardWindowClass, 0, 0, HWND_MESSAGE);
        return hwnd_ != nullptr;
    }

    // A top-level window that is never shown: Windows sends it WM_QUERYENDSESSION and WM_ENDSESSION.
    // Without it the guard would see the kiosk leave for the session's end and start it again.
    bool CreateSessionWindow() {
        sessionHwnd_ = CreateGuardWindow(kGuardSessionWindowClass, WS_EX_TOOLWINDOW, WS_POPUP, nullptr);
        return sessionHwnd_ != nullptr;
    }

    // A window of the guard's own class, answered by WindowProc; never shown.
    HWND CreateGuardWindow(const wchar_t* className, DWORD exStyle, DWORD style, HWND parent) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &Guard::WindowProc;
        wc.hInstance = instance_;
        wc.lpszClassName = className;
        if (!::RegisterClassExW(&wc)) return nullptr;
        return ::CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, 0, parent, nullptr, instance_, this);
    }

    int Run() {
        Log(L"Guard started, kiosk " + kioskPath_ + L", hang timeout " + kiosk::Dec(timings_.hangTimeoutMs / 1000) +
            L" s");
        nextCheck_ = Now();
        for (;;) {
            const std::int64_t now = Now();
            if (now >= nextCheck_) CheckNow();
            std::vector<HANDLE> handles;
            std::vector<std::uint32_t> pids;
            for (const auto& [pid, handle] : watched_) {
                if (handles.size() == MAXIMUM_WAIT_OBJECTS - 1) break;
                handles.push_back(handle.get());
                pids.push_back(pid);
            }
            const std::int64_t wait = std::max<std::int64_t>(0, nextCheck_ - Now());
            const DWORD r = ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(handles.size()), handles.data(),
                                                          static_cast<DWORD>(wait), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (r < WAIT_OBJECT_0 + handles.size()) {
                Exited(pids[r - WAIT_OBJECT_0]);
                nextCheck_ = Now();
            } else if (r == WAIT_OBJECT_0 + handles.size()) {
                MSG msg;
                while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    if (msg.message == WM_QUIT) {
                        Log(L"Guard ended by -stop; the kiosk is left as it is");
                        return 0;
                    }
                    ::DispatchMessageW(&msg);
                }
            } else if (r == WAIT_FAILED) {
                ::Sleep(1000); // never spin
            }
        }
    }

private:
    static std::int64_t Now() { return static_cast<std::int64_t>(::GetTickCount64()); }

    void Log(const std::wstring& line) { log_.Write(line); }
    void Log(const std::vector<std::wstring>& lines) {
        for (const auto& line : lines) Log(line);
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE)
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        auto* self = reinterpret_cast<Guard*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            switch (msg) {
            case kWmGuardStop: ::PostQuitMessage(0); return 0;
            case kWmGuardResume:
                self->Log(self->policy_.Resume(Now()));
                self->nextCheck_ = Now();
                return 0;
            case kWmGuardKioskTerminating:
                self->Log(self->policy_.TerminateAnnounced(Now()));
                self->nextCheck_ = Now();
                return 0;
            case WM_QUERYENDSESSION:
                self->Log(self->policy_.SessionEndQueried(Now()));
                return TRUE; // the guard never holds Windows up
            case WM_ENDSESSION:
                // The one place where the guard learns that the session ends (and logs it).
                self->Log(self->policy_.SessionEnded(Now(), wParam != FALSE));
                self->nextCheck_ = Now();
                return 0;
            default: break;
            }
        }
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    Observation Observe() {
        Observation seen;
        HWND window = ::FindWindowW(kiosk::kMainWindowClass, nullptr);
        if (window) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            seen.windowPid = pid;
            DWORD_PTR result = 0;
            seen.windowAnswers = ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                                                       static_cast<UINT>(timings_.probeTimeoutMs), &result) != 0;
            if (pid) Watch(pid);
        }
        seen.kioskPids = KioskProcesses();
        return seen;
    }

    // Keeps a handle of the process so that its end, and its exit code, are seen at once.
    void Watch(std::uint32_t pid) {
        if (watched_.count(pid)) return;
        UniqueHandle handle(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid));
        if (handle) watched_.emplace(pid, std::move(handle));
    }

    void Exited(std::uint32_t pid) {
        auto it = watched_.find(pid);
        if (it == watched_.end()) return;
        DWORD code = 0;
        ::GetExitCodeProcess(it->second.get(), &code);
        Log(policy_.KioskExited(Now(), pid, code));
        watched_.erase(it);
    }

    void CheckNow() {
        const GuardDecision d = policy_.Check(Now(), Observe());
        Log(d.log);
        nextCheck_ = Now() + d.nextCheckMs;
        switch (d.action) {
        case GuardAction::StartKiosk: Start(); break;
        case GuardAction::EndKiosk:
            for (std::uint32_t pid : d.pids) End(pid);
            nextCheck_ = Now();
            break;
        case GuardAction::None: break;
        }
    }

    void Start() {
        std::wstring commandLine = L"\"" + kioskPath_ + L"\"";
        const std::wstring folder = FolderOf(kioskPath_);
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessW(kioskPath_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
            Log(policy_.StartFailed(Now(), kiosk::win::SystemErrorText(::GetLastError())));
            return;
        }
        ::CloseHandle(pi.hThread);
        watched_.emplace(pi.dwProcessId, UniqueHandle(pi.hProcess));
        Log(policy_.Started(Now(), pi.dwProcessId));
    }

    void End(std::uint32_t pid) {
        Watch(pid);
        auto it = watched_.find(pid);
        if (it == watched_.end()) {
            Log(L"Cannot open process " + kiosk::Dec(pid) + L" to end it: " +
                kiosk::win::SystemErrorText(::GetLastError()));
            return;
        }
        if (!::TerminateProcess(it->second.get(), kHungExitCode))
            Log(L"Cannot end process " + kiosk::Dec(pid) + L": " + kiosk::win::SystemErrorText(::GetLastError()));
        if (::WaitForSingleObject(it->second.get(), 10000) == WAIT_OBJECT_0) Exited(pid);
    }

    static constexpr UINT kHungExitCode = 0xDEAD; // what the guard's log shows for a kiosk it ended

    HINSTANCE instance_;
    GuardTimings timings_;
    GuardPolicy policy_;
    kiosk::win::LogFile logFile_; // named after this program: VeltraneKioskGuard.exe.log
    kiosk::win::Clock clock_;
    kiosk::SessionLog log_;
    kiosk::win::EventLog eventLog_;
    std::wstring kioskPath_;
    HWND hwnd_ = nullptr;
    HWND sessionHwnd_ = nullptr;
    std::int64_t nextCheck_ = 0;
    std::map<std::uint32_t, UniqueHandle> watched_;
};

int RunGuard(HINSTANCE instance) {
    const GuardSwitch sw = ParseGuardSwitch(Arguments());
    if (HWND running = ::FindWindowExW(HWND_MESSAGE, nullptr, kGuardWindowClass, nullptr)) {
        if (const unsigned message = GuardSwitchMessage(sw)) {
            DWORD_PTR result = 0;
            ::SendMessageTimeoutW(running, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &result);
        }
        return 0;
    }
    if (sw == GuardSwitch::Stop) return 0; // nothing to stop

    // One guard per session, also when two start at the same moment.
    UniqueHandle single(::CreateMutexW(nullptr, FALSE, L"Local\\VeltraneKioskGuard"));
    if (!single || ::GetLastError() == ERROR_ALREADY_EXISTS) return 0;

    kiosk::win::Registry registry;
    kiosk::TExtendedConfig settings;
    kiosk::LoadExtendedSettings(registry, settings);
    kiosk::win::PolicyStore policies; // the organisation's values win (policy.h)
    kiosk::ApplyExtendedPolicies(policies, settings);
    Guard guard(instance, TimingsForHangTimeout(settings.iGuardHangTimeout));
    guard.SetLogSizeLimit(kiosk::LogSizeLimitBytes(settings));
    guard.SetEventLogEnabled(settings.iEventLog != 0);
    if (!guard.CreateWindowForSwitches()) return 1;
    if (!guard.CreateSessionWindow()) return 1;
    return guard.Run();
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    kiosk::win::TakeWorkingFolderOutOfLibrarySearch();
    try {
        return RunGuard(instance);
    } catch (...) {
        return 1; // the guard never shows a box
    }
}
