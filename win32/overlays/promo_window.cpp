#include "overlays/promo_window.h"

#include "base/session_log.h"
#include "base/kiosk_error.h"
#include "base/product.h"

namespace kiosk::win {

namespace {

constexpr UINT_PTR kAdoptTimer = 10; // beside the fade's timers (FadeTimers)
constexpr int kAdoptPeriodMs = 100, kAdoptTicks = 80; // looked for during 8 s after Play

BOOL CALLBACK FindPlatformVideoWindow(HWND window, LPARAM param) {
    wchar_t cls[64] = {};
    ::GetClassNameW(window, cls, 64);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process != ::GetCurrentProcessId() || wcscmp(cls, L"wine_quartz_window") != 0 || ::GetParent(window))
        return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

// A refused player call becomes the core's PlayerRefusal; a call that worked returns.
void Check(const MediaResult& result, const wchar_t* operation) {
    if (result.ok()) return;
    throw PlayerRefusal(operation, result.text(), result.unsupported());
}

} // namespace

void BringToFrontNoActivate(HWND window) {
    HWND owner = ::GetWindow(window, GW_OWNER);
    if (owner && ::IsIconic(owner)) ::ShowWindow(owner, SW_SHOWNOACTIVATE);
    if (owner) {
        // An owned window always lies above its owner; lifting it to the top of the ordinary
        // windows is enough. The HWND_TOPMOST / HWND_NOTOPMOST pair is not used for it: Wine leaves
        // an owned window topmost after HWND_NOTOPMOST, and a topmost video would then cover the
        // kiosk's error boxes and dialogs.
        ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
        return;
    }
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

PromoWindow::~PromoWindow() { Destroy(); }

void PromoWindow::Destroy() noexcept {
    player_.Destroy();
    if (hwnd_) ::DestroyWindow(hwnd_);
}

void PromoWindow::Create(const Args& args) {
    args_ = args;
    WNDCLASSEXW wc{};
    wc.hInstance = args.instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kPromoWindowClass;
    RegisterWindowClass(wc);
    // Owned by the main window: always above it, never on the task bar, gone with it. Not
    // layered: the fades run as a schedule only (the window stays opaque over the video). No
    // WS_EX_NOACTIVATE needed: the window is never activated (SW_SHOWNOACTIVATE, SWP_NOACTIVATE,
    // MA_NOACTIVATE).
    CreateBound(0, kPromoWindowClass, kApplicationTitle, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 320, 180,
                args.owner, args.instance);
}

MediaPlayer& PromoWindow::Player() {
    // Hosted when a video is first to be played: a kiosk without a promo never loads the player
    // and what it brings with it. A player that cannot be hosted is reported once.
    if (!player_.Created() && !playerFailed_) {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        try {
            player_.Create(hwnd_, client);
        } catch (const std::exception& e) {
            playerFailed_ = true;
            OnError(L"Promo player: " + ErrorText(e));
        }
    }
    return player_;
}

bool PromoWindow::Visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }

void PromoWindow::Place(const Rect& area) {
    if (!hwnd_) return;
    ::SetWindowPos(hwnd_, nullptr, area.left, area.top, area.Width(), area.Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void PromoWindow::Play(const std::wstring& fileName) {
    playback_.Play(fileName);
    if (videoWindow_ && ::IsWindow(videoWindow_)) return;
    videoWindow_ = nullptr;
    adoptTicks_ = kAdoptTicks;
    ::SetTimer(hwnd_, kAdoptTimer, kAdoptPeriodMs, nullptr);
}

void PromoWindow::FitVideoWindow(HWND video, UINT flags) {
    RECT area{};
    ::GetWindowRect(hwnd_, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    // It follows the promo window's visibility by its place, never by hiding and showing: hiding
    // it holds this thread for about 2 s under Wine without a window manager (the player's thread
    // waits for the window to be withdrawn, and a window of another thread is moved through it),
    // and that on every call. Out of sight, it lies beyond the left edge of the screens.
    if (!::IsWindowVisible(hwnd_)) ::OffsetRect(&area, ::GetSystemMetrics(SM_XVIRTUALSCREEN) - area.right - 64, 0);
    ::SetWindowPos(video, HWND_TOP, area.left, area.top, width, height, SWP_NOACTIVATE | flags);
}

void PromoWindow::AdoptPlatformVideoWindow() {
    HWND found = nullptr;
    ::EnumWindows(FindPlatformVideoWindow, reinterpret_cast<LPARAM>(&found)); // made by the player's own thread
    if (!found) {
        if (--adoptTicks_ <= 0) ::KillTimer(hwnd_, kAdoptTimer);
        return;
    }
    ::KillTimer(hwnd_, kAdoptTimer);
    // Made a borderless window owned by the promo window, lying exactly over it. Wine keeps the
    // picture of such a window at its old place when it is made a child of another thread's
    // window, so it stays top-level and follows the promo window instead.
    const LONG_PTR style = ::GetWindowLongPtrW(found, GWL_STYLE);
    ::SetWindowLongPtrW(found, GWL_STYLE, (style & ~(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU)) | WS_POPUP);
    ::SetWindowLongPtrW(found, GWL_EXSTYLE, 0);
    ::SetWindowLongPtrW(found, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(hwnd_));
    FitVideoWindow(found, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    videoWindow_ = found;
    if (HWND owner = ::GetWindow(hwnd_, GW_OWNER)) ::SetForegroundWindow(owner);
    if (args_.log) args_.log(L"Promo player: the player's own video window is laid over the promo window");
}

void PromoWindow::SetAlpha(int) {
    // The value is the fade's state (kept by the core); the window stays opaque.
}

void PromoWindow::Appear() {
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    BringToFrontNoActivate(hwnd_);
}

void PromoWindow::Disappear() { ::ShowWindow(hwnd_, SW_HIDE); }

void PromoWindow::StartTimer(FadeTimer timer, int intervalMs) { fadeTimers_.Start(hwnd_, timer, intervalMs); }

void PromoWindow::StopTimer(FadeTimer timer) { fadeTimers_.Stop(hwnd_, timer); }

void PromoWindow::SetUiMode(const std::wstring&) { Check(Player().SetUiModeNone(), L"uiMode"); }
void PromoWindow::SetStretchToFit(bool stretch) { Check(Player().SetStretchToFit(stretch), L"stretchToFit"); }
void PromoWindow::SetMode(const std::wstring&, bool enabled) { Check(Player().SetLoop(enabled), L"settings.setMode"); }
void PromoWindow::SetVolume(int volume) { Check(Player().SetVolume(volume), L"settings.volume"); }
void PromoWindow::SetMute(bool mute) { Check(Player().SetMute(mute), L"settings.mute"); }
void PromoWindow::SetUrl(const std::wstring& url) { Check(Player().SetUrl(url), L"URL"); }
void PromoWindow::Rewind() { Check(Player().SetPosition(0), L"controls.currentPosition"); }
void PromoWindow::Play() { Check(Player().Play(), L"controls.play"); }
void PromoWindow::Pause() {
    if (player_.Created()) Check(player_.Pause(), L"controls.pause"); // nothing plays before the player exists
}

void PromoWindow::OnError(const std::wstring& message) noexcept {
    try {
        if (args_.log) args_.log(AppExceptionLine(message));
    } catch (...) {
    }
}

LRESULT PromoWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (wParam == kAdoptTimer) {
            Guarded([&] { AdoptPlatformVideoWindow(); });
            return 0;
        }
        if (const auto timer = FadeTimers::Of(wParam))
            Guarded([&] { FadeTimers::RunTick([&] { fade_.OnTimer(*timer); }, [&] { fade_.Stop(*timer); }); });
        return 0;
    case WM_SHOWWINDOW:
        // The main window minimised hides its owned windows (SW_PARENTCLOSING) and shows them again
        // when it is restored (SW_PARENTOPENING): the video pauses with it and goes on after it. Any
        // other hiding is FormHide.
        if (!wParam && lParam == SW_PARENTCLOSING) Guarded([&] { playback_.OwnerHidden(); });
        else if (!wParam) Guarded([&] { playback_.Pause(); }); // FormHide
        else if (lParam == SW_PARENTOPENING) Guarded([&] { playback_.OwnerShown(); });
        break;
    case WM_SIZE:
        if (player_.Created()) {
            RECT client{0, 0, LOWORD(lParam), HIWORD(lParam)};
            Guarded([&] { player_.Move(client); });
        }
        return 0;
    case WM_WINDOWPOSCHANGED:
        if (videoWindow_ && ::IsWindow(videoWindow_)) FitVideoWindow(videoWindow_, 0); // follows place and visibility
        break;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE; // a touch on the video never takes the focus
    case WM_CLOSE: ::ShowWindow(hwnd_, SW_HIDE); return 0; // FormClose: closing only hides
    case WM_DESTROY: player_.Destroy(); return 0;
    default: break;
    }
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

} // namespace kiosk::win
