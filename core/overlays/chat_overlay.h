#pragma once
// Chat messages shown over the screen: what one overlay shows and for how long, how it fades, and
// how many may be on screen at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "overlays/fade.h"

namespace kiosk {

// What one message window is asked to show.
struct ChatOverlayPlan {
    std::wstring text; // drawn as it stands: "&" is a character, never a mnemonic prefix
    int width = 0;     // device pixels
    int lifeMs = 0;    // from showing to the start of the fade-out
    bool operator==(const ChatOverlayPlan&) const = default;
};

// In from 50 to 210 by 20 every 30 ms (210 at 240 ms), out the same way, closed at 50.
inline constexpr FadeSchedule kChatFade{50, 210, 20, 30, 30};

// The stored duration is used as it stands, also above the configurator's 120 s (a policy may set
// up to an hour). Below 1 s (nothing stored, 0 or a negative value) the overlay would never end:
// the default applies. The only upper bound is what the life timer can count in milliseconds
// (about 24 days), so that the product with 1000 cannot overflow.
inline constexpr int kChatSecondsMin = 1;
inline constexpr int kChatSecondsMax = 2147483647 / 1000;
inline constexpr int kChatSecondsDefault = 5;
int ChatLifeSeconds(int storedSeconds);

// round(screen width / 1.618), halves to even: 1187 on a screen 1920 wide.
int ChatOverlayWidth(int screenWidth);

ChatOverlayPlan PlanChatOverlay(const std::wstring& message, int storedSeconds, int screenWidth);

// The message window's layout, designed at 120 pixels per inch and scaled to the display's density
// (the width is not scaled: it comes from the screen).
struct ChatOverlayLayout {
    int height = 0;     // client height (202 at 120 dpi)
    int margin = 0;     // on all four sides of the text (50 at 120 dpi)
    int fontPixels = 0; // Tahoma (20 at 120 dpi)
    bool operator==(const ChatOverlayLayout&) const = default;
};
ChatOverlayLayout ChatLayoutForDpi(int dpi);

// A flood of chat must neither exhaust the process's window and GDI handles nor cover the screen
// for hours. At most kChatShownMax messages are on screen and not yet leaving: a newer one makes
// the oldest start its fade-out early. At most kChatAliveMax message windows exist at all: beyond,
// the oldest is closed at once, without its fade.
inline constexpr std::size_t kChatShownMax = 3;
inline constexpr std::size_t kChatAliveMax = 6;

// The message windows as the core sees them (win32/chat_window.*).
class IChatOverlayView {
public:
    virtual ~IChatOverlayView() = default;
    // A new window showing `plan`; it reports its end through ChatOverlays::Ended(id).
    virtual void ShowMessage(std::uint64_t id, const ChatOverlayPlan& plan) = 0;
    // The window starts its fade-out now.
    virtual void HideMessage(std::uint64_t id) = 0;
    // The window is destroyed now.
    virtual void CloseMessage(std::uint64_t id) = 0;
};

class ChatOverlays {
public:
    explicit ChatOverlays(IChatOverlayView& view) : view_(view) {}

    void Show(const ChatOverlayPlan& plan);
    // A window reports that it is gone (closed after its fade-out or destroyed). Unknown or
    // repeated reports are ignored.
    void Ended(std::uint64_t id) noexcept;

    std::size_t Alive() const { return entries_.size(); }
    std::size_t Shown() const;

private:
    struct Entry {
        std::uint64_t id;
        bool leaving;
    };
    IChatOverlayView& view_;
    std::deque<Entry> entries_; // oldest first
    std::uint64_t nextId_ = 1;
};

// One message window's own behaviour: its fade and its life.
class IChatOverlayWindow : public IFadeWindow {
public:
    virtual void SetText(const std::wstring& text) = 0;
    virtual void SetWidth(int width) = 0;
};

class ChatOverlay {
public:
    explicit ChatOverlay(IChatOverlayWindow& window) : window_(window), fade_(kChatFade, window) {}

    // Text and width; a hidden window fades in and its life begins (the fade-in counts toward it).
    void SoftShow(const ChatOverlayPlan& plan);
    // Fades out from 210; the window closes at the end. The life timer stops: a window told to
    // go early must not start its fade-out again when its life ends.
    void SoftHide();
    void OnTimer(FadeTimer timer);

    const Fade& State() const { return fade_; }

private:
    IChatOverlayWindow& window_;
    Fade fade_;
};

} // namespace kiosk
