#pragma once
// The fade of an overlay window: its alpha-blend value stepped by window timers. The promo window
// and each chat message window run one Fade each, with their own schedule; the window itself only
// carries out what the fade asks (win32/promo_window.*, win32/chat_window.*).
namespace kiosk {

enum class FadeTimer { Show, Hide, Life };

struct FadeSchedule {
    int from = 50;        // the alpha-blend value at which a fade-in starts and a fade-out ends
    int top = 255;        // the value a fade-in ends at and a fade-out starts from
    int step = 20;        // change per tick, both ways
    int showIntervalMs = 20;
    int hideIntervalMs = 200;
};

// What a fading window offers its fade.
class IFadeWindow {
public:
    virtual ~IFadeWindow() = default;
    virtual bool Visible() const = 0;
    virtual void SetAlpha(int alpha) = 0;
    // Shows the window without activating it, above every window that is not topmost.
    virtual void Appear() = 0;
    // The end of the fade-out: the promo window hides, a message window closes and is destroyed.
    virtual void Disappear() = 0;
    virtual void StartTimer(FadeTimer timer, int intervalMs) = 0;
    virtual void StopTimer(FadeTimer timer) = 0;
};

class Fade {
public:
    enum class Phase { Hidden, FadingIn, Shown, FadingOut };

    Fade(const FadeSchedule& schedule, IFadeWindow& window) : schedule_(schedule), window_(window) {}

    // Stops both fade timers; a hidden window is shown at the starting value and fades in.
    // Returns true when the window was hidden and now fades in.
    bool SoftShow();
    // Stops both fade timers; a visible window fades out from the top value.
    void SoftHide();
    // One tick of a fade timer. A tick of a timer that is not running is ignored (one may still be
    // queued after the timer was stopped).
    void OnTimer(FadeTimer timer);

    int Alpha() const { return alpha_; }
    Phase CurrentPhase() const;
    bool Running(FadeTimer timer) const { return running_[Index(timer)]; }

    // For the owner's own timers (the life of a message): started and stopped through the same
    // window so that a stray tick is ignored the same way.
    void Start(FadeTimer timer, int intervalMs);
    void Stop(FadeTimer timer);

private:
    static int Index(FadeTimer timer) { return static_cast<int>(timer); }
    void SetAlpha(int alpha);

    FadeSchedule schedule_;
    IFadeWindow& window_;
    int alpha_ = 0;
    bool running_[3] = {false, false, false};
};

} // namespace kiosk
