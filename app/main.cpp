// VeltraneKiosk: single-instance start-up, relaying of command-line switches, and the loop.
#include <windows.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "axhost.h"
#include "control.h"
#include "kiosk_app.h"
#include "pictures.h"
#include "startup.h"

namespace {

std::vector<std::wstring> Arguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!argv) return args;
    for (int i = 1; i < count; ++i) args.emplace_back(argv[i]); // the program's own path is not an argument
    ::LocalFree(argv);
    return args;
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

int Run(HINSTANCE instance) {
    OleSession ole; // single-threaded apartment for the check and the hosted controls
    HWND running = ::FindWindowW(kiosk::kMainWindowClass, nullptr);
    const kiosk::KioskSwitch sw = kiosk::ParseSwitch(Arguments());

    if (running && ::IsWindow(running)) {
        if (const unsigned message = kiosk::SwitchMessage(sw)) ::SendMessageW(running, message, 0, 0);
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

    auto app = std::make_unique<kiosk::app::KioskApp>(instance);
    app->Start(sw);

    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (app->PreTranslateMessage(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    app.reset(); // the control and the pictures go before OLE
    return 0;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    try {
        Run(instance);
    } catch (const kiosk::KioskError& e) {
        ::MessageBoxW(nullptr, e.message().c_str(), kiosk::kApplicationTitle, MB_OK | MB_ICONERROR);
    } catch (...) {
    }
    return 0;
}
