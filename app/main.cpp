// VeltraneKiosk: single-instance start-up, relaying of command-line switches, and the loop.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/system_library.h"
#include "system/app_exit.h"
#include "control/axhost.h"
#include "control/control.h"
#include "system/crash_dump.h"
#include "guard/guard.h"
#include "base/session_log.h"
#include "kiosk_app.h"
#include "system/pictures.h"
#include "kiosk/startup.h"

namespace {

// How long a relaying start waits for the running kiosk to take its command.
constexpr UINT kRelayTimeoutMs = 5000;

std::vector<std::wstring> Arguments() {
    // Split here, by the system's rules: the shell, whose splitter it is, is not loaded for it.
    return kiosk::SplitCommandLine(::GetCommandLineW());
}

class OleSession {
public:
    OleSession() : ok_(SUCCEEDED(::OleInitialize(nullptr))) {}
    ~OleSession() {
        if (ok_) ::OleUninitialize();
    }

private:
    bool ok_;
};

// A guard (VeltraneKioskGuard.exe) that keeps this kiosk running must not restart a kiosk ended on
// purpose: it is told before the kiosk hears "-terminate". Without a guard nothing happens.
void TellGuardKioskTerminating() {
    if (HWND guard = ::FindWindowExW(HWND_MESSAGE, nullptr, kiosk::guard::kGuardWindowClass, nullptr)) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutW(guard, kiosk::guard::kWmGuardKioskTerminating, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    }
}

int Run(HINSTANCE instance) {
    OleSession ole; // single-threaded apartment for the check and the hosted controls
    HWND running = ::FindWindowW(kiosk::kMainWindowClass, nullptr);
    const kiosk::KioskSwitch sw = kiosk::ParseSwitch(Arguments());

    if (running && ::IsWindow(running)) {
        if (sw == kiosk::KioskSwitch::Terminate) TellGuardKioskTerminating();
        // The running kiosk answers at once and carries the command out after; the time limit
        // covers a kiosk that does not answer at all. Either way this start ends with 0.
        if (const unsigned message = kiosk::SwitchMessage(sw)) {
            DWORD_PTR ignored = 0;
            ::SendMessageTimeoutW(running, message, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG, kRelayTimeoutMs, &ignored);
        }
        return 0;
    }

    LPOLESTR progId = nullptr;
    const HRESULT hr = ::ProgIDFromCLSID(kiosk::win::ClsidFromText(kiosk::kControlClsid), &progId);
    if (progId) ::CoTaskMemFree(progId); // only the result code matters
    const kiosk::ClassCheckOutcome check = kiosk::ClassCheck(static_cast<std::int32_t>(hr));
    if (!check.proceed) {
        if (!check.errorMessage.empty())
            ::MessageBoxW(nullptr, check.errorMessage.c_str(), kiosk::kApplicationTitle, MB_OK | MB_ICONERROR);
        return 0;
    }

    // From here on this process is the kiosk: a crash leaves a dump beside the log and an exit code.
    kiosk::win::InstallCrashHandler(kiosk::win::DumpsFolderFor(kiosk::LogFolder(kiosk::win::EnvironmentVariable(L"APPDATA"))), L"VeltraneKiosk");

    auto app = std::make_unique<kiosk::app::KioskApp>(instance, kiosk::StartOptionsFor(sw));
    app->Start();

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (app->PreTranslateMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // Every nested loop has been left: now the windows and the control go, before OLE. A restart
    // starts the new kiosk after them (it must find no window) and while the log is still there,
    // so that a start that fails is logged; this process ends in order either way.
    app->CloseWindows();
    app->Exit().FinishRestart(kiosk::win::ModulePath(), [&](const std::wstring& line) { app->WriteLog(line); });
    app.reset();
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    kiosk::win::TakeWorkingFolderOutOfLibrarySearch();
    try {
        Run(instance);
    } catch (const kiosk::KioskError& e) {
        ::MessageBoxW(nullptr, e.message().c_str(), kiosk::kApplicationTitle, MB_OK | MB_ICONERROR);
    } catch (...) {
    }
    return 0;
}
