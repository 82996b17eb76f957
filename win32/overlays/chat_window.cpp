#include "overlays/chat_window.h"

#include "base/session_log.h"
#include "base/dpi.h"
#include "base/kiosk_error.h"

namespace kiosk::win {

namespace {

constexpr UINT kWmRelease = WM_APP + 1; // posted at the end of the fade-out: the window closes


} // namespace

ChatWindow::~ChatWindow() { DestroyNow(); }

void ChatWindow::DestroyNow() noexcept {
    ended_ = true; // a window destroyed on request does not report its end
    if (hwnd_) ::DestroyWindow(hwnd_);
}

void ChatWindow::Show(const ChatOverlayPlan& plan) {
    WNDCLASSEXW wc{};
    wc.hInstance = args_.instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kChatWindowClass;
    RegisterWindowClass(wc);
    layout_ = ChatLayoutForDpi(static_cast<int>(ScreenDpi()));
    // Layered for the fade; transparent to the mouse and never activated, so that a touch and
    // the keyboard still reach the main window; topmost, above every ordinary window.
    CreateBound(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                kChatWindowClass, L"", WS_POPUP, 0, 0, plan.width, layout_.height, args_.owner, args_.instance);
    font_ = MakeFont(layout_.fontPixels);
    overlay_.SoftShow(plan);
}

bool ChatWindow::Visible() const { return hwnd_ && ::IsWindowVisible(hwnd_); }

void ChatWindow::SetAlpha(int alpha) {
    if (hwnd_) ::SetLayeredWindowAttributes(hwnd_, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}

void ChatWindow::Appear() {
    ::ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void ChatWindow::Disappear() {
    // As a form freed on close: the window goes after this tick has returned.
    ::ShowWindow(hwnd_, SW_HIDE);
    ::PostMessageW(hwnd_, kWmRelease, 0, 0);
}

void ChatWindow::StartTimer(FadeTimer timer, int intervalMs) { fadeTimers_.Start(hwnd_, timer, intervalMs); }

void ChatWindow::StopTimer(FadeTimer timer) { fadeTimers_.Stop(hwnd_, timer); }

void ChatWindow::SetText(const std::wstring& text) {
    text_ = text;
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, TRUE);
}

void ChatWindow::SetWidth(int width) {
    // Centred on the primary screen with the layout's height.
    const int screenWidth = ::GetSystemMetrics(SM_CXSCREEN), screenHeight = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetWindowPos(hwnd_, nullptr, (screenWidth - width) / 2, (screenHeight - layout_.height) / 2, width,
                   layout_.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChatWindow::OnError(const std::wstring& message) noexcept {
    try {
        if (args_.log) args_.log(AppExceptionLine(message));
    } catch (...) {
    }
}

void ChatWindow::Paint() {
    PaintGuard paint(hwnd_);
    HDC dc = paint.dc();
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE)); // a system brush: not deleted
    SelectGuard font(dc, font_.get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    RECT text{client.left + layout_.margin, client.top + layout_.margin, client.right - layout_.margin,
              client.bottom - layout_.margin};
    // The message as it stands: "&" is a character, not a mnemonic prefix.
    ::DrawTextW(dc, text_.c_str(), static_cast<int>(text_.size()), &text, DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

LRESULT ChatWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        if (const auto timer = FadeTimers::Of(wParam))
            Guarded([&] {
                FadeTimers::RunTick([&] { overlay_.OnTimer(*timer); },
                                    [&] {
                                        StopTimer(*timer);
                                        Disappear(); // and the window goes
                                    });
            });
        return 0;
    case WM_PAINT: Guarded([&] { Paint(); }); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case kWmRelease:
    case WM_CLOSE: ::DestroyWindow(hwnd_); return 0; // FormClose: a closed message window is freed
    case WM_DESTROY:
        fadeTimers_.StopAll(hwnd_);
        font_.reset(); // the font goes with the window
        if (!ended_) {
            ended_ = true;
            if (args_.ended) args_.ended(args_.id);
        }
        return 0;
    default: break;
    }
    return ::DefWindowProcW(hwnd_, msg, wParam, lParam);
}

ChatWindows::~ChatWindows() { DestroyAll(); }

void ChatWindows::DestroyAll() noexcept {
    for (auto& [id, window] : windows_) window->DestroyNow();
    windows_.clear();
    ended_.clear();
}

void ChatWindows::Sweep() { ended_.clear(); }

void ChatWindows::Ended(std::uint64_t id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    ended_.emplace(id, std::move(it->second)); // freed at the next request, not inside its own handler
    windows_.erase(it);
    if (args_.ended) args_.ended(id);
}

void ChatWindows::ShowMessage(std::uint64_t id, const ChatOverlayPlan& plan) {
    Sweep();
    auto window = std::make_unique<ChatWindow>(ChatWindow::Args{
        args_.instance, args_.owner, id, [this](std::uint64_t ended) { Ended(ended); }, args_.log});
    window->Show(plan); // throws when the window cannot be made; nothing is kept then
    windows_.emplace(id, std::move(window));
}

void ChatWindows::HideMessage(std::uint64_t id) {
    auto it = windows_.find(id);
    if (it != windows_.end()) it->second->HideEarly();
}

void ChatWindows::CloseMessage(std::uint64_t id) {
    Sweep();
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    std::unique_ptr<ChatWindow> window = std::move(it->second);
    windows_.erase(it);
    window->DestroyNow(); // not from its own handler: the request comes from the core
}

} // namespace kiosk::win
