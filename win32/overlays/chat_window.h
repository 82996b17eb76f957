#pragma once
// The chat message windows "TfrmMessage": one borderless, layered, topmost window per message,
// centred on the screen, that never takes the focus or a touch. What each shows, how it fades and
// how many live at once is decided in core (core/chat_overlay.*).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "overlays/chat_overlay.h"
#include "overlays/fade_timers.h"
#include "base/raii.h"
#include "base/window.h"

namespace kiosk::win {

inline constexpr wchar_t kChatWindowClass[] = L"TfrmMessage";

class ChatWindow final : public Window<ChatWindow>, private IChatOverlayWindow {
public:
    struct Args {
        HINSTANCE instance = nullptr;
        HWND owner = nullptr; // the main window: the message goes with it at the latest
        std::uint64_t id = 0;
        std::function<void(std::uint64_t)> ended;        // after the window is destroyed
        std::function<void(const std::wstring&)> log;    // how a fault of the window is reported
    };

    explicit ChatWindow(Args args) : args_(std::move(args)) {}
    ~ChatWindow();

    // Creates the hidden window and shows the plan with a fade-in.
    void Show(const ChatOverlayPlan& plan);
    // Starts the fade-out now.
    void HideEarly() { overlay_.SoftHide(); }
    // Destroys the window now, without its fade.
    void DestroyNow() noexcept;

private:
    friend class Window<ChatWindow>;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // A fault of a message window is logged only: an overlay must never open a box.
    void OnError(const std::wstring& message) noexcept;
    void Paint();

    // IChatOverlayWindow
    bool Visible() const override;
    void SetAlpha(int alpha) override;
    void Appear() override;
    void Disappear() override;
    void StartTimer(FadeTimer timer, int intervalMs) override;
    void StopTimer(FadeTimer timer) override;
    void SetText(const std::wstring& text) override;
    void SetWidth(int width) override;

    Args args_;
    FadeTimers fadeTimers_{L"message window"};
    ChatOverlay overlay_{*this};
    ChatOverlayLayout layout_{};
    std::wstring text_;
    UniqueGdiObject font_; // Tahoma at the display's density, for the life of the window
    bool ended_ = false;
};

// All message windows of the process; the core's port for them.
class ChatWindows final : public IChatOverlayView {
public:
    struct Args {
        HINSTANCE instance = nullptr;
        HWND owner = nullptr;
        std::function<void(std::uint64_t)> ended;
        std::function<void(const std::wstring&)> log;
    };
    ChatWindows() = default;
    ~ChatWindows();
    void Attach(Args args) { args_ = std::move(args); }
    void DestroyAll() noexcept;

    void ShowMessage(std::uint64_t id, const ChatOverlayPlan& plan) override;
    void HideMessage(std::uint64_t id) override;
    void CloseMessage(std::uint64_t id) override;

    std::size_t Count() const { return windows_.size(); }

private:
    void Ended(std::uint64_t id);
    // Windows that have ended are freed on the next request, never from inside their own
    // message handler.
    void Sweep();

    Args args_;
    std::map<std::uint64_t, std::unique_ptr<ChatWindow>> windows_;
    std::map<std::uint64_t, std::unique_ptr<ChatWindow>> ended_;
};

} // namespace kiosk::win
