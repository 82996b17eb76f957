#pragma once
// The promo window "TfrmPromo": a borderless window over the main window's video area that hosts
// the media player. The core decides when it shows, where, and how it fades (core/promo.*,
// core/fade.*); this window only carries that out.
#include <windows.h>

#include <functional>
#include <string>

#include "base/files.h"
#include "overlays/fade_timers.h"
#include "overlays/media_player.h"
#include "overlays/promo.h"
#include "base/window.h"

namespace kiosk::win {

inline constexpr wchar_t kPromoWindowClass[] = L"TfrmPromo";

class PromoWindow final : public Window<PromoWindow>, public IPromoView, private IFadeWindow, private IPromoPlayer {
public:
    struct Args {
        HINSTANCE instance = nullptr;
        HWND owner = nullptr; // the main window: the promo window lies above it and goes with it
        std::function<void(const std::wstring&)> log; // the session log
    };

    PromoWindow() = default;
    ~PromoWindow();

    // Creates the window hidden and hosts the media player in it. A player that cannot be hosted
    // leaves the window without one (logged): the promo then shows an empty area.
    void Create(const Args& args);
    void Destroy() noexcept;

    // IPromoView
    bool Created() const override { return hwnd_ != nullptr; }
    bool Visible() const override;
    void Place(const Rect& area) override;
    void SoftShow() override { fade_.SoftShow(); }
    void SoftHide() override { fade_.SoftHide(); }
    void Play(const std::wstring& fileName) override;
    void Stop() override { playback_.Pause(); }

    // For tests and the probe: the fade's current alpha-blend value.
    int Alpha() const { return fade_.Alpha(); }

private:
    friend class Window<PromoWindow>;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // A fault of the promo window is logged only: it must never put a box over an idle kiosk
    // every time a timer ticks.
    void OnError(const std::wstring& message) noexcept;

    // IFadeWindow
    void SetAlpha(int alpha) override;
    void Appear() override;
    void Disappear() override;
    void StartTimer(FadeTimer timer, int intervalMs) override;
    void StopTimer(FadeTimer timer) override;

    // IPromoPlayer, over the hosted media player.
    void SetUiMode(const std::wstring& mode) override;
    void SetStretchToFit(bool stretch) override;
    void SetMode(const std::wstring& mode, bool enabled) override;
    void SetVolume(int volume) override;
    void SetMute(bool mute) override;
    void SetUrl(const std::wstring& url) override;
    void Rewind() override;
    void Play() override;
    void Pause() override;

    // Wine's player shows the frames in a top-level window of its own (class
    // "wine_quartz_window", made by a thread of the player) that takes the foreground from the
    // main window. For a few seconds after Play such a window of this process is looked for and
    // laid over the promo window, and the main window gets the foreground back. Windows' player
    // has no such window.
    void AdoptPlatformVideoWindow();
    void FitVideoWindow(HWND video, UINT flags);

    Args args_;
    MediaPlayer& Player();

    MediaPlayer player_;
    bool playerFailed_ = false;
    HWND videoWindow_ = nullptr;
    int adoptTicks_ = 0;
    FadeTimers fadeTimers_{L"promo window"};
    Fade fade_{kPromoFade, *this};
    PromoPlayback playback_{*this, &win::FileExists,
                            [this](const std::wstring& line) {
                                if (args_.log) args_.log(line);
                            }};
};

// Shows `window` above every window that is not topmost without activating it; restores the
// owner first when it is minimised.
void BringToFrontNoActivate(HWND window);

} // namespace kiosk::win
