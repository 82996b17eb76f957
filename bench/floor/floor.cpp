// KioskFloor: the least a full-screen Win32 program does, the floor against which scripts/bench
// measures the kiosk. It creates one popup window at the screen's size, paints a white frame with
// the kiosk's header and footer bars once per WM_PAINT, and waits in its message loop. It reads
// no settings, hosts nothing and decodes no pictures.
#include <windows.h>

namespace {

constexpr wchar_t kClass[] = L"KioskFloor";
constexpr COLORREF kBarColour = RGB(243, 243, 245);

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    RECT client;
    ::GetClientRect(hwnd, &client);
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    HBRUSH bar = ::CreateSolidBrush(kBarColour);
    ::FillRect(dc, &ps.rcPaint, white);
    RECT header{0, 0, client.right, 40}, footer{0, client.bottom - 40, client.right, client.bottom};
    ::FillRect(dc, &header, bar);
    ::FillRect(dc, &footer, bar);
    ::DeleteObject(bar);
    ::EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClass;
    if (!::RegisterClassExW(&wc)) return 1;
    HWND hwnd = ::CreateWindowExW(WS_EX_APPWINDOW, kClass, L"Kiosk Floor", WS_POPUP, 0, 0,
                                  ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                  instance, nullptr);
    if (!hwnd) return 1;
    ::ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
