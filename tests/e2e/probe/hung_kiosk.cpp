// HungKioskStandIn: a test program that looks like a kiosk whose user-interface thread has hung.
// It shows a top-level window of the kiosk's window class, answers messages for a moment so that
// the window is really shown, and then never reads a message again.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"TfrmKioskMain";
    if (!::RegisterClassExW(&wc)) return 1;
    HWND window = ::CreateWindowExW(0, L"TfrmKioskMain", L"Hung kiosk stand-in", WS_POPUP | WS_VISIBLE, 0, 0, 320,
                                    200, nullptr, nullptr, instance, nullptr);
    if (!window) return 2;
    const ULONGLONG until = ::GetTickCount64() + 1000;
    while (::GetTickCount64() < until) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        ::Sleep(20);
    }
    ::Sleep(INFINITE); // hung
    return 0;
}
