/*
 * Runs the kiosk's top-level window: Create builds it hidden, Show stretches it over the primary
 * screen, and HandleMessage then turns window messages into painting, layout and core calls. A
 * core must be attached before Create, which throws without one. Placement flows from the core's
 * markup data through ApplyMarkup into geometry_, which painting, hit testing and the hosted
 * control's position share. The core answers through the view methods, which store state for the
 * next paint. Closing passes through WM_DESTROY, which takes the control back from the core before
 * the message loop is told to quit.
 */
#include "main_window.h"

#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
} // namespace Gdiplus
#include <gdiplus.h>

#include "kiosk_error.h"
#include "resource_ids.h"
#include "startup.h"

namespace kiosk::win {

namespace {

constexpr COLORREF kBarColour = RGB(243, 243, 245);
// Pixel offsets of the status picture and the title, from the left edge of their common group and
// the top of the header.
constexpr int kStatusX = 51, kStatusY = 9, kTitleX = 84, kTitleY = 11, kGroupWidth = 234;

// The negative height asks for character height instead of cell height. The caller owns the font
// and must delete it.
HFONT MakeFont(int pixels, bool bold) {
    return ::CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

// The window goes before the fonts because Paint selects them. If the window still exists here,
// WM_DESTROY calls the core, so an attached core must still be alive.
MainWindow::~MainWindow() {
    Destroy();
    if (headerFont_) ::DeleteObject(headerFont_);
    if (footerFont_) ::DeleteObject(footerFont_);
}

// WM_DESTROY destroys control_ again on this path, so its Destroy has to accept a control that is
// already gone.
void MainWindow::Destroy() {
    control_.Destroy();
    if (hwnd_) ::DestroyWindow(hwnd_);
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
    // Fetched first, so that an unattached window throws before anything is created.
    KioskMain& kiosk = Core();
    WNDCLASSEXW wc{};
    // No CS_DBLCLKS: two quick touches are two presses of the button, never a double click.
    wc.hInstance = instance_;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpszClassName = kMainWindowClass;
    RegisterWindowClass(wc);
    CreateBound(WS_EX_APPWINDOW, kMainWindowClass, kApplicationTitle, WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                0, 0, 800, 600, nullptr, instance_);
    headerFont_ = MakeFont(15, true);
    footerFont_ = MakeFont(13, true);

    const int statusIds[] = {IDR_PNG_STAT_GREY, IDR_PNG_STAT_RED, IDR_PNG_STAT_GREEN, IDR_PNG_STAT_YELLOW};
    const int buttonIds[] = {IDR_PNG_BTN_CONNECTING, IDR_PNG_BTN_CALL, IDR_PNG_BTN_CALLING, IDR_PNG_BTN_REJECT};
    // Paint indexes these arrays with the enum values, so both id lists must keep the order of
    // StatusPicture and ButtonPicture.
    for (size_t i = 0; i < 4; ++i) {
        statusPictures_[i] = Picture::FromResource(statusIds[i]);
        buttonPictures_[i] = Picture::FromResource(buttonIds[i]);
    }
    logo_ = Picture::FromResource(IDR_PNG_LOGO);
    background_ = Picture::FromResource(IDR_PNG_BACKGROUND);

    // The built-in pictures are in place by now, so one the core loads through LoadPicture
    // replaces them instead of being overwritten.
    kiosk.FormCreate();
    int width = 0, height = 0;
    // The window is still 800 by 600, so the first layout uses the screen size that Show will give
    // it.
    ScreenSize(width, height);
    geometry_ = ApplyMarkup(kiosk.MarkupData(), width, height);
    // Guarded separately: a control that cannot be hosted is reported, and the window remains
    // usable without it.
    Guarded([&] { HostControl(); });
}

void MainWindow::HostControl() {
    control_.Create(hwnd_, ToRECT(geometry_.control), [this](int dispid, const std::vector<EventArg>& args) {
        Core().HandleControlEvent(dispid, args);
    });
    // Reached only if hosting succeeded. The core keeps this pointer until WM_DESTROY replaces it
    // with null.
    Core().SetControl(&control_.Control());
}

// The full-screen size must be set before Layout reads the client area, and geometry_ must be
// current before FormShow makes the core show pictures in it.
void MainWindow::Show() {
    SetFullScreen(true);
    Layout();
    Guarded([&] { Core().FormShow(); });
}

// False only hides the window. True also strips caption and sizing border; SWP_FRAMECHANGED makes
// that style change take effect, and HWND_NOTOPMOST leaves topmost overlays above.
void MainWindow::SetFullScreen(bool value) {
    if (!value) {
        ::ShowWindow(hwnd_, SW_HIDE);
        return;
    }
    if (!::IsWindowVisible(hwnd_)) ::ShowWindow(hwnd_, SW_SHOW);
    int width = 0, height = 0;
    ScreenSize(width, height);
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, (::GetWindowLongPtrW(hwnd_, GWL_STYLE) & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP);
    ::SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, width, height, SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void MainWindow::Layout() {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    geometry_ = ApplyMarkup(Core().MarkupData(), client.right, client.bottom);
    // WM_SIZE can arrive before the control is hosted, or after hosting failed.
    if (control_.Created()) control_.Host().Move(ToRECT(geometry_.control));
    ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// Without a window the state is only remembered and appears at the first paint. Until the first
// call here, the call panel stays plain black.
void MainWindow::ShowStatePictures(StatusPicture status, ButtonPicture button) {
    shownStatus_ = status;
    shownButton_ = button;
    buttonShown_ = true;
    if (hwnd_) {
        RECT header = ToRECT(geometry_.header), call = ToRECT(geometry_.call);
        ::InvalidateRect(hwnd_, &header, FALSE);
        ::InvalidateRect(hwnd_, &call, FALSE);
    }
}

void MainWindow::ScreenSize(int& width, int& height) {
    width = ::GetSystemMetrics(SM_CXSCREEN);
    height = ::GetSystemMetrics(SM_CYSCREEN);
}

bool MainWindow::FileExists(const std::wstring& path) {
    // Links are followed: the attributes are those of the target.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MainWindow::LoadPicture(PictureSlot slot, const std::wstring& path) {
    // Loaded before any slot is touched, so a load that throws leaves the old picture in use.
    Picture picture = Picture::FromFile(path);
    switch (slot) {
    case PictureSlot::Logo: logo_ = std::move(picture); break;
    case PictureSlot::Connecting: buttonPictures_[0] = std::move(picture); break;
    case PictureSlot::Call: buttonPictures_[1] = std::move(picture); break;
    case PictureSlot::Calling: buttonPictures_[2] = std::move(picture); break;
    case PictureSlot::Reject: buttonPictures_[3] = std::move(picture); break;
    case PictureSlot::Background: background_ = std::move(picture); break;
    }
}

void MainWindow::ShowError(const std::wstring& message) {
    ::MessageBoxW(hwnd_, message.c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

void MainWindow::RestoreApplication() {
    if (hwnd_ && ::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
}

void MainWindow::Terminate() {
    // Posted, so that a relayed command returns to its sender before the windows go.
    if (hwnd_) ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

// Ctrl+Shift+F12 without Alt opens the configurator. Messages for child windows count too, because
// the keyboard focus may lie inside the hosted control.
bool MainWindow::PreTranslateMessage(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_F12) return false;
    if (msg.hwnd != hwnd_ && !::IsChild(hwnd_, msg.hwnd)) return false;
    if (!(::GetKeyState(VK_CONTROL) & 0x8000) || !(::GetKeyState(VK_SHIFT) & 0x8000) || (::GetKeyState(VK_MENU) & 0x8000))
        return false;
    Guarded([&] { Core().actConfiguratorExecute(); });
    return true;
}

void MainWindow::Paint(HDC target) {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int width = client.right, height = client.bottom;
    // A minimised window has no client area to draw.
    if (width <= 0 || height <= 0) return;
    HDC dc = ::CreateCompatibleDC(target);
    // Made compatible with the target, not with dc: a new memory DC holds a monochrome bitmap, and
    // the copy would lose its colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
    {
        // The inner scope ends the Graphics object before its DC and bitmap are released below.
        Gdiplus::Graphics g(dc);
        g.Clear(Gdiplus::Color(255, 255, 255, 255));
        const Gdiplus::SolidBrush bar(Gdiplus::Color(255, GetRValue(kBarColour), GetGValue(kBarColour), GetBValue(kBarColour)));
        const Rect& h = geometry_.header;
        const Rect& f = geometry_.footer;
        g.FillRectangle(&bar, h.left, h.top, h.Width(), h.Height());
        g.FillRectangle(&bar, f.left, f.top, f.Width(), f.Height());
        // Later drawing covers earlier: the black video and call panels lie over the background
        // and logo wherever they overlap.
        background_.DrawCentred(g, ToRECT(geometry_.background));
        logo_.DrawCentred(g, ToRECT(geometry_.logo));
        const Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
        const Rect& v = geometry_.video;
        g.FillRectangle(&black, v.left, v.top, v.Width(), v.Height());
        const Rect& c = geometry_.call;
        g.FillRectangle(&black, c.left, c.top, c.Width(), c.Height());
        if (buttonShown_) buttonPictures_[static_cast<size_t>(shownButton_)].DrawCentred(g, ToRECT(c));
        // The group of status picture and title stays centred in the header.
        const int groupLeft = h.left + (h.Width() - kGroupWidth) / 2;
        // In a header 1920 wide starting at 0, groupLeft is (1920 - 234) / 2 = 843, so the picture
        // starts at 894 and the title at 927.
        statusPictures_[static_cast<size_t>(shownStatus_)].DrawAt(g, groupLeft + kStatusX, h.top + kStatusY);
        if (geometry_.contentVisible) {
            const Rect& ct = geometry_.content;
            // One row per status picture, 30 pixels apart: 2, 32, 62 and 92 below the content's
            // top.
            for (int i = 0; i < 4; ++i) statusPictures_[static_cast<size_t>(i)].DrawAt(g, ct.left + 440, ct.top + 2 + 30 * i);
        }
        // GDI+ may batch its drawing; it must be finished before plain GDI writes text on the same
        // DC.
        g.Flush();
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(0, 0, 0));
        HGDIOBJ oldFont = ::SelectObject(dc, headerFont_);
        ::TextOutW(dc, groupLeft + kTitleX, h.top + kTitleY, kApplicationTitle, static_cast<int>(wcslen(kApplicationTitle)));
        ::SelectObject(dc, footerFont_);
        RECT footer = ToRECT(f);
        ::DrawTextW(dc, L"Powered by Veltrane", -1, &footer, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc, oldFont);
    }
    ::BitBlt(target, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kWmKioskCall: Guarded([&] { Core().WMKioskCall(); }); return 0;
    case kWmKioskHangUp: Guarded([&] { Core().WMKioskHangUp(); }); return 0;
    case kWmKioskConfig: Guarded([&] { Core().WMKioskConfig(); }); return 0;
    case kWmKioskTerminate: Guarded([&] { Core().WMKioskTerminate(); }); return 0;
    // Paint fills the whole client area from its bitmap, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd_, &ps);
        Guarded([&] { Paint(dc); });
        ::EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_SIZE: Guarded([&] { Layout(); }); return 0;
    case WM_SETCURSOR:
        // Child windows pass this message up to their parent; the handle test leaves them their
        // own cursor.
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
        // Coordinates are signed: with the mouse captured, a point left of the window may be -5,
        // which would read as 65531 unsigned. Capture also brings the release here when it happens
        // outside.
        pressedOnButton_ = geometry_.call.Contains(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (pressedOnButton_) ::SetCapture(hwnd_);
        return 0;
    case WM_LBUTTONUP: {
        const bool click = pressedOnButton_ &&
                           geometry_.call.Contains(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        // A click needs press and release both on the button. The press state and capture are
        // cleared before the core runs, since it may open a modal box.
        pressedOnButton_ = false;
        if (::GetCapture() == hwnd_) ::ReleaseCapture();
        if (click) Guarded([&] { Core().imgCallOrRejectClick(); });
        return 0;
    }
    case WM_CLOSE: ::DestroyWindow(hwnd_); return 0;
    case WM_DESTROY:
        // Children still exist during WM_DESTROY, so the control is shut down before its parent's
        // windows disappear. kiosk_ is tested directly because Core() would throw outside Guarded.
        control_.Destroy();
        if (kiosk_) kiosk_->SetControl(nullptr);
        ::PostQuitMessage(0);
        return 0;
    default: break;
    }
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

} // namespace kiosk::win
