#include "kiosk/main_window.h"

#include <cwchar>
#include <utility>

#include "configurator/configurator_dialog.h"
#include "base/dpi.h"
#include "base/files.h"
#include "base/kiosk_error.h"
#include "base/timed_box.h"
#include "kiosk/startup.h"
#include "pin/pin_window.h"

namespace kiosk::win {

namespace {

constexpr COLORREF kBarColour = RGB(243, 243, 245);
constexpr int kStatusX = 51, kStatusY = 9, kTitleX = 84, kTitleY = 11, kGroupWidth = 234;

// Posted to the main window by Show: the start-up errors are shown once the message loop runs.
constexpr UINT kWmShowStartupErrors = WM_APP + 0x19;
// Posted by the accessible object when a reader invokes the call button: the touch runs from the
// message loop, after the reader's call has returned, as a touch does (it may open an error box,
// which must not run inside another process's call).
constexpr UINT kWmReaderPress = WM_APP + 0x1A;

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

MainWindow::~MainWindow() {
    Destroy();
}

void MainWindow::Destroy() {
    pictures_.Join(); // once it has decoded what it was given
    control_.Destroy();
    if (hwnd_) ::DestroyWindow(hwnd_);
}

bool MainWindow::ShowConfigurator(Configurator& model) {
    ConfiguratorWindow dialog(hwnd_);
    return dialog.ShowModal(model);
}

bool MainWindow::AskPin(PinPrompt& prompt) {
    pinCheckLeft_.reset(); // one left by the last prompt has long ended: it posted to a window now gone
    PinWindow window(hwnd_, pinCrypto_);
    const bool accepted = window.ShowModal(prompt);
    pinCheckLeft_ = window.TakeUnfinishedCheck(); // Cancel during a check does not wait for it
    return accepted;
}

KioskMain& MainWindow::Core() {
    if (!kiosk_) throw KioskError(L"The main window is not attached to the kiosk");
    return *kiosk_;
}

void MainWindow::OnError(const std::wstring& message) noexcept {
    // Every way Windows calls into the main window ends here: errors go to the application's handler.
    if (kiosk_) kiosk_->AppException(message);
}

void MainWindow::Create() {
    KioskMain& kiosk = Core();
    WNDCLASSEXW wc{};
    // No CS_DBLCLKS: two quick touches are two presses of the button, never a double click.
    wc.hInstance = instance_;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kMainWindowClass;
    RegisterWindowClass(wc);
    // Created at the size it will have, so that showing it neither resizes nor lays it out again.
    int width = 0, height = 0;
    ScreenSize(width, height);
    // The background is the first frame's largest picture and lies between the bars whatever the
    // settings say: it is decoded from now on, while the window is made and the settings read.
    const Rect background = BackgroundArea(width, height);
    pictures_.DecodeAhead({{pictures_.Background(), SIZE{background.Width(), background.Height()}}}, false);
    CreateBound(WS_EX_APPWINDOW, kMainWindowClass, kApplicationTitle, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                0, 0, width, height, nullptr, instance_);
    // Remote connections and their ends come as WM_WTSSESSION_CHANGE; without them the kiosk
    // still hears of a changed screen by WM_DISPLAYCHANGE.
    sessionNotifications_.Register(hwnd_);
    headerFont_ = MakeFont(15, true);
    footerFont_ = MakeFont(13, true);

    kiosk.FormCreate(); // hands over the layout (SetMarkup) and the configured pictures
    // The rest of the first frame's pictures (with the state pictures of a kiosk not yet
    // connected) are decoded while the window is shown, in the order the first paint draws them.
    pictures_.DecodeAhead({{pictures_.Logo(), SIZE{geometry_.logo.Width(), geometry_.logo.Height()}},
                           {pictures_.Button(shownButton_), SIZE{geometry_.call.Width(), geometry_.call.Height()}},
                           {pictures_.Status(shownStatus_), SIZE{0, 0}}},
                          true);
}

void MainWindow::HostControl() {
    // The core has the control before it is activated: an event raised during the activation
    // (the start event) may call back into it at once.
    Core().SetControl(&control_.Control());
    try {
        control_.Create(hwnd_, ToRECT(geometry_.control), [this](int dispid, const std::vector<EventArg>& args) {
            Core().HandleControlEvent(dispid, args);
        });
    } catch (const std::exception& e) {
        Core().SetControl(nullptr);
        Core().StartupError(ErrorText(e));
    }
}

void MainWindow::Show() {
    SetFullScreen(true);
    Layout();
    Guarded([&] { Core().FormShow(); });
    ::PostMessageW(hwnd_, kWmShowStartupErrors, 0, 0);
    ::UpdateWindow(hwnd_); // the first frame, before the slower rest of the start
}

void MainWindow::PrepareRepaints() {
    // The buffer the later paints copy from (the first frame was drawn without it).
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (firstFrameDrawn_ && staticPieces_.empty() && client.right > 0 && client.bottom > 0)
        Guarded([&] { RenderStatic(client.right, client.bottom); });
}

void MainWindow::SetFullScreen(bool value) {
    if (!value) {
        ::ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    const bool shownNow = !::IsWindowVisible(hwnd_);
    if (shownNow) ::ShowWindow(hwnd_, SW_SHOW);
    int width = 0, height = 0;
    ScreenSize(width, height);
    const LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    RECT place{};
    ::GetWindowRect(hwnd_, &place);
    // Shown just now, with the style and the place it must have (as it is created): it already
    // lies above the ordinary windows, and nothing is left to change.
    if (shownNow && (style & (WS_CAPTION | WS_THICKFRAME)) == 0 && (style & WS_POPUP) && place.left == 0 &&
        place.top == 0 && place.right == width && place.bottom == height)
        return;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    ::SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, width, height, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void MainWindow::Layout() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (client.right == staticSize_.cx && client.bottom == staticSize_.cy) return; // nothing moved
    geometry_ = ApplyMarkup(markup_, client.right, client.bottom);
    staticPieces_.clear();
    staticSize_ = SIZE{0, 0};
    if (control_.Created()) control_.Host().Move(ToRECT(geometry_.control));
    ::InvalidateRect(hwnd_, nullptr, FALSE);
}

RECT MainWindow::StatusRect(StatusPicture status) {
    const Rect& h = geometry_.header;
    const int left = h.left + (h.Width() - kGroupWidth) / 2 + kStatusX, top = h.top + kStatusY;
    const Picture& picture = pictures_.Status(status).Get(0, 0);
    return RECT{left, top, left + picture.Width(), top + picture.Height()};
}

void MainWindow::ShowStatePictures(StatusPicture status, ButtonPicture button) {
    const StatusPicture oldStatus = shownStatus_;
    shownStatus_ = status;
    shownButton_ = button;
    buttonShown_ = true;
    // Until the first frame the whole window is still to be painted: nothing to invalidate, and
    // the pictures' sizes are not asked for before the first paint draws them.
    if (hwnd_ && firstFrameDrawn_) {
        // Only the two pictures change: the old and new status picture's place and the button.
        RECT oldRect = StatusRect(oldStatus), newRect = StatusRect(status), call = ToRECT(geometry_.call);
        ::InvalidateRect(hwnd_, &oldRect, FALSE);
        ::InvalidateRect(hwnd_, &newRect, FALSE);
        ::InvalidateRect(hwnd_, &call, FALSE);
        // Painted now, not when the queue is next empty: the same state change may go on to the
        // promo's player, and the visitor sees the new state before that work, however long it takes.
        ::UpdateWindow(hwnd_);
    }
}

void MainWindow::ShowReaderScreen(const ReaderScreen& screen) {
    const std::vector<ReaderChild> changed = ChangedNames(readerScreen_, screen);
    readerScreen_ = screen;
    // Announced whether or not a reader holds the object yet: a reader that listens for events
    // asks for the object when one comes.
    if (hwnd_)
        for (ReaderChild child : changed)
            ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, hwnd_, OBJID_CLIENT, static_cast<LONG>(child));
}

RECT MainWindow::ReaderChildRect(ReaderChild child) const {
    RECT r{};
    switch (child) {
    case ReaderChild::CallButton: return ToRECT(geometry_.call);
    case ReaderChild::ConnectionState: return const_cast<MainWindow*>(this)->StatusRect(shownStatus_);
    case ReaderChild::Window: ::GetClientRect(hwnd_, &r); break;
    }
    return r;
}

void MainWindow::ReaderPress() {
    if (hwnd_) ::PostMessageW(hwnd_, kWmReaderPress, 0, 0);
}

bool MainWindow::PressCallButtonByKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_SPACE)) return false;
    KeyPress press;
    press.key = msg.wParam == VK_RETURN ? KeyName::Enter : KeyName::Space;
    press.ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    press.alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    press.repeat = (HIWORD(msg.lParam) & KF_REPEAT) != 0; // the key was down before this message
    if (!PressesCallButton(press)) return false;
    Guarded([&] { Core().imgCallOrRejectClick(); });
    return true;
}

void MainWindow::ScreenSize(int& width, int& height) {
    width = ::GetSystemMetrics(SM_CXSCREEN);
    height = ::GetSystemMetrics(SM_CYSCREEN);
}

bool MainWindow::FileExists(const std::wstring& path) { return win::FileExists(path); }

void MainWindow::SetMarkup(const TMarkupData& markup) {
    markup_ = markup;
    // The window has the screen's size from its creation on; Layout places the parts again when
    // it gets another. What was rendered for an earlier layout is not copied from again.
    geometry_ = ApplyMarkup(markup_, markup_.ScreenWidth, markup_.ScreenHeight);
    staticPieces_.clear();
    staticSize_ = SIZE{0, 0};
    // A new layout for a shown window (the screen has changed): the start's path from Show on,
    // covering the screen at its new size and placing the parts, the control and the pictures
    // (each decoded again at its place's new size when it is next drawn).
    if (hwnd_ && ::IsWindowVisible(hwnd_)) {
        SetFullScreen(true);
        Layout();
    }
}

void MainWindow::LoadPicture(PictureSlot slot, const std::wstring& path, const Rect& box) {
    // Decoded now, so that a bad file is reported at start-up, and only the part that shows in
    // its box at the window's final size is kept.
    pictures_.LoadFile(slot, path, SIZE{box.Width(), box.Height()});
}

void MainWindow::ShowError(const std::wstring& message, int closeAfterSeconds) {
    // The box's own message loop keeps the kiosk going while it is open (events, relayed
    // commands, timers); it ends by OK, by its time limit, or by WM_QUIT when the kiosk ends.
    ShowTimedErrorBox(hwnd_, message, kApplicationTitle, closeAfterSeconds);
}

void MainWindow::RestoreApplication() {
    if (hwnd_ && ::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
}

std::uint16_t MainWindow::DisplayLanguage() { return ::GetUserDefaultUILanguage(); }

void MainWindow::SetLanguage(int language) { pictures_.SetLanguage(language); }

void MainWindow::Terminate() {
    if (process_) process_->Terminate();
}

bool MainWindow::PreTranslateMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN) return false;
    if (msg.hwnd != hwnd_ && !::IsChild(hwnd_, msg.hwnd)) return false;
    if (PressCallButtonByKey(msg)) return true;
    if (msg.wParam != VK_F12) return false;
    if (!(::GetKeyState(VK_CONTROL) & 0x8000) || !(::GetKeyState(VK_SHIFT) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000))
        return false;
    // A held key repeats its WM_KEYDOWN: one press is one action (and one log line when the
    // shortcut is turned off).
    if (msg.lParam & (1L << 30)) return true;
    Guarded([&] { Core().actConfiguratorExecute(); });
    return true;
}

void MainWindow::DrawBars(HDC dc) {
    UniqueGdiObject bar(::CreateSolidBrush(kBarColour));
    const RECT header = ToRECT(geometry_.header), footer = ToRECT(geometry_.footer);
    ::FillRect(dc, &header, static_cast<HBRUSH>(bar.get()));
    ::FillRect(dc, &footer, static_cast<HBRUSH>(bar.get()));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    const Rect& h = geometry_.header;
    const int groupLeft = h.left + (h.Width() - kGroupWidth) / 2;
    {
        SelectGuard font(dc, headerFont_.get());
        ::TextOutW(dc, groupLeft + kTitleX, h.top + kTitleY, kApplicationTitle, static_cast<int>(wcslen(kApplicationTitle)));
    }
    SelectGuard font(dc, footerFont_.get());
    RECT footerText = footer;
    ::DrawTextW(dc, L"Powered by Veltrane", -1, &footerText, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void MainWindow::DrawStatic(HDC dc) {
    const RECT background = ToRECT(geometry_.background), logo = ToRECT(geometry_.logo);
    const RECT video = ToRECT(geometry_.video), call = ToRECT(geometry_.call);
    {
        // The background under the two black areas would only be painted over: left out. The
        // white beneath it is needed only where the picture does not cover its place.
        const Picture& picture = pictures_.Background().Get(geometry_.background.Width(), geometry_.background.Height());
        const int saved = ::SaveDC(dc);
        ::ExcludeClipRect(dc, video.left, video.top, video.right, video.bottom);
        ::ExcludeClipRect(dc, call.left, call.top, call.right, call.bottom);
        if (!picture.CoversCentred(background))
            ::FillRect(dc, &background, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        picture.DrawCentred(dc, background);
        ::RestoreDC(dc, saved);
    }
    pictures_.Logo().Get(geometry_.logo.Width(), geometry_.logo.Height()).DrawCentred(dc, logo);
    const HBRUSH black = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    ::FillRect(dc, &video, black);
    ::FillRect(dc, &call, black);
    if (geometry_.contentVisible) {
        const Rect& ct = geometry_.content;
        for (int i = 0; i < 4; ++i)
            pictures_.Status(static_cast<StatusPicture>(i)).Get(0, 0).DrawAt(dc, ct.left + 440, ct.top + 2 + 30 * i);
    }
}

RECT MainWindow::StaticArea(int width, int height) {
    RECT area{};
    const RECT background = ToRECT(geometry_.background), control = ToRECT(geometry_.control),
               client{0, 0, width, height};
    ::IntersectRect(&area, &background, &client);
    ::IntersectRect(&staticHole_, &control, &area);
    return area;
}

void MainWindow::RenderStatic(int width, int height) {
    staticPieces_.clear();
    staticSize_ = SIZE{width, height};
    // The buffer holds what lies between the bars (the bars themselves are two fills and two
    // lines of text, drawn as they are needed). The hosted control paints its own rectangle
    // (the window clips its children), so the buffer leaves it out too: four bands around it.
    // The bands are opaque, so three bytes a pixel hold them.
    const RECT area = StaticArea(width, height), hole = staticHole_;
    std::vector<RECT> rects;
    if (::IsRectEmpty(&hole)) {
        rects.push_back(area);
    } else {
        rects = {RECT{area.left, area.top, area.right, hole.top}, RECT{area.left, hole.bottom, area.right, area.bottom},
                 RECT{area.left, hole.top, hole.left, hole.bottom}, RECT{hole.right, hole.top, area.right, hole.bottom}};
    }
    try {
        for (const RECT& r : rects) {
            if (r.right <= r.left || r.bottom <= r.top) continue;
            StaticPiece piece{r, TopDownDib(r.right - r.left, r.bottom - r.top, 24)};
            if (!piece.bitmap) throw KioskError(L"Not enough memory to draw the main window");
            UniqueDc dc(::CreateCompatibleDC(nullptr));
            if (!dc) throw KioskError(L"Cannot draw the main window");
            SelectGuard selected(dc.get(), piece.bitmap.get());
            ::SetViewportOrgEx(dc.get(), -r.left, -r.top, nullptr); // draw in window coordinates
            DrawStatic(dc.get());
            staticPieces_.push_back(std::move(piece));
        }
    } catch (...) {
        staticPieces_.clear();
        staticSize_ = SIZE{0, 0};
        pictures_.Background().Drop();
        pictures_.Logo().Drop();
        throw;
    }
    // Background and logo are drawn only here: once in the buffer, their pixels are let go.
    pictures_.Background().Drop();
    pictures_.Logo().Drop();
}

void MainWindow::Paint(HDC target, const RECT& area) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0 || area.right <= area.left || area.bottom <= area.top) return;
    const bool buffered = !staticPieces_.empty() && staticSize_.cx == width && staticSize_.cy == height;
    // The first frame is drawn straight onto the window; the buffer is rendered at the end of the
    // start (PrepareRepaints), off the way to the first frame.
    const bool direct = !buffered && !firstFrameDrawn_;
    if (!buffered && !direct) RenderStatic(width, height);
    RECT overlap{};
    if (direct) {
        const RECT inside = StaticArea(width, height);
        const int saved = ::SaveDC(target);
        ::IntersectClipRect(target, inside.left, inside.top, inside.right, inside.bottom);
        DrawStatic(target);
        ::RestoreDC(target, saved);
    }
    for (const StaticPiece& piece : staticPieces_) {
        if (!::IntersectRect(&overlap, &area, &piece.rect)) continue;
        UniqueDc source(::CreateCompatibleDC(target));
        if (!source) return;
        SelectGuard selected(source.get(), piece.bitmap.get());
        ::BitBlt(target, overlap.left, overlap.top, overlap.right - overlap.left, overlap.bottom - overlap.top,
                 source.get(), overlap.left - piece.rect.left, overlap.top - piece.rect.top, SRCCOPY);
    }
    if (!control_.Created() && ::IntersectRect(&overlap, &area, &staticHole_)) // black until the control is there
        ::FillRect(target, &overlap, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    const RECT call = ToRECT(geometry_.call);
    if (buttonShown_ && ::IntersectRect(&overlap, &area, &call)) {
        pictures_.Button(shownButton_).Get(geometry_.call.Width(), geometry_.call.Height()).DrawCentred(target, call);
    }
    // The bars and the status picture over the header come last, and every picture is decoded
    // before them (StatusRect asks for the status picture): a frame taken from the window while it
    // is painted never shows the bars without the rest.
    const RECT status = StatusRect(shownStatus_);
    const RECT header = ToRECT(geometry_.header), footer = ToRECT(geometry_.footer);
    if (::IntersectRect(&overlap, &area, &header) || ::IntersectRect(&overlap, &area, &footer)) {
        const int saved = ::SaveDC(target);
        ::IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
        DrawBars(target);
        ::RestoreDC(target, saved);
    }
    if (::IntersectRect(&overlap, &area, &status))
        pictures_.Status(shownStatus_).Get(0, 0).DrawAt(target, status.left, status.top);
    firstFrameDrawn_ = true;
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kWmKioskCall:
    case kWmKioskHangUp:
    case kWmKioskConfig:
    case kWmKioskTerminate:
        // A relaying start waits for no box or dialog that the command may open: it is answered
        // now, and the command runs on.
        if (::InSendMessage()) ::ReplyMessage(0);
        Guarded([&] {
            if (msg == kWmKioskCall) Core().WMKioskCall();
            if (msg == kWmKioskHangUp) Core().WMKioskHangUp();
            if (msg == kWmKioskConfig) Core().WMKioskConfig();
            if (msg == kWmKioskTerminate) Core().WMKioskTerminate();
        });
        return 0;
    case kWmShowStartupErrors: Guarded([&] { Core().ShowStartupErrors(); }); return 0;
    case WM_TIMECHANGE: // the clock was set: opening hours may have begun or ended
        if (kiosk_) kiosk_->TimeChanged(); // contains its errors
        return 0;
    case kWmReaderPress: Guarded([&] { Core().imgCallOrRejectClick(); }); return 0;
    case WM_GETOBJECT:
        // A reader asks for the window's client: answered with the kiosk's own object; any other
        // part (the frame, the caret) is the system's.
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            if (!accessible_) accessible_ = AccessibleWindow::Create(hwnd_, *this);
            if (accessible_) return accessible_->Answer(wParam);
        }
        break;
    case WM_SETFOCUS:
        // The window's keys press the call button: to a reader the button has the focus.
        ::NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd_, OBJID_CLIENT, static_cast<LONG>(ReaderChild::CallButton));
        break;
    case WM_TIMER:
        if (wParam >= kCoreTimerBase && wParam < kCoreTimerBase + kCoreTimerCount) {
            ::KillTimer(hwnd_, wParam); // the core's timers fire once
            Core().OnTimer(static_cast<int>(wParam - kCoreTimerBase));
            return 0;
        }
        break;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PaintGuard paint(hwnd_);
        Guarded([&] { Paint(paint.dc(), paint.rect()); });
        return 0;
    }
    case WM_SIZE: Guarded([&] { Layout(); }); return 0;
    // Windows around the kiosk: what each message means is the core's (session/windows_session.h).
    case WM_QUERYENDSESSION: return TRUE; // a kiosk never holds the end of the session up
    case WM_ENDSESSION: Core().WindowsSessionEvent(EndSessionReaction(wParam != FALSE)); return 0;
    case WM_POWERBROADCAST: Core().WindowsSessionEvent(PowerReaction(static_cast<unsigned>(wParam))); return TRUE;
    case WM_WTSSESSION_CHANGE: Core().WindowsSessionEvent(SessionChangeReaction(static_cast<unsigned>(wParam))); return 0;
    case WM_DISPLAYCHANGE: Core().WindowsSessionEvent(DisplayChangeReaction()); return 0;
    case WM_DPICHANGED:
        // The window keeps device pixels at any density: the suggested rectangle is not taken, the
        // window covers the screen by the layout as for a changed screen.
        Core().WindowsSessionEvent(DpiChangeReaction(LOWORD(wParam)));
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == hwnd_) {
            POINT p;
            ::GetCursorPos(&p);
            ::ScreenToClient(hwnd_, &p);
            ::SetCursor(::LoadCursorW(nullptr, geometry_.call.Contains(p.x, p.y) ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pressedOnButton_ = geometry_.call.Contains(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (pressedOnButton_) ::SetCapture(hwnd_);
        return 0;
    case WM_LBUTTONUP: {
        const bool click = pressedOnButton_ &&
                           geometry_.call.Contains(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        pressedOnButton_ = false;
        if (::GetCapture() == hwnd_) ::ReleaseCapture();
        if (click) Guarded([&] { Core().imgCallOrRejectClick(); });
        return 0;
    }
    case WM_CLOSE:
        // The orderly way out; the window is destroyed once every loop has been left.
        if (process_) process_->Terminate();
        else ::DestroyWindow(hwnd_);
        return 0;
    case WM_DESTROY:
        // Readers may hold the object for longer: from now on it answers that it is gone.
        if (accessible_) std::exchange(accessible_, nullptr)->Disconnect();
        sessionNotifications_.Unregister();
        control_.Destroy();
        if (kiosk_) kiosk_->SetControl(nullptr);
        ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

} // namespace kiosk::win
