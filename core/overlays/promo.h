#pragma once
// The promo video over the video area while the kiosk is idle and logged in: when it starts and
// stops, where its window lies, how it fades, and the order of the player's calls.
#include <functional>
#include <string>
#include <vector>

#include "overlays/fade.h"
#include "base/kiosk_error.h"
#include "settings/markup.h"
#include "settings/settings.h"

namespace kiosk {

// The promo window as the kiosk's core sees it (win32/promo_window.*).
class IPromoView {
public:
    virtual ~IPromoView() = default;
    // False until the window exists (it is created right after the main window).
    virtual bool Created() const = 0;
    virtual bool Visible() const = 0;
    // Borderless, exactly over `area` (screen coordinates).
    virtual void Place(const Rect& area) = 0;
    virtual void SoftShow() = 0;
    virtual void SoftHide() = 0;
    virtual void Play(const std::wstring& fileName) = 0;
    virtual void Stop() = 0;
};

// The video area on the screen, where the promo window lies.
Rect PromoArea(const TMarkupData& data);

// The layout has changed (another screen size): the promo window moves to the new video area,
// shown or not, once it exists.
void PlacePromo(const TMarkupData& data, IPromoView& view);

// Starts (show) or stops the promo. Acts only when the window exists, the configured file exists
// and the configurator is not due; otherwise it does nothing at all.
void ShowPromo(bool show, const TMarkupConfig& config, const TMarkupData& data, bool afterMustShowConfigurator,
               const std::function<bool(const std::wstring&)>& fileExists, IPromoView& view);

// The promo window's fade: in from 50 to 255 by 20 every 20 ms, out by 20 every 200 ms, hidden at
// 50 (2.2 s after the fade-out starts).
inline constexpr FadeSchedule kPromoFade{50, 255, 20, 20, 200};

// A player operation the control refuses. `notImplemented` marks a gap of the platform (the
// player under Wine lacks several operations): it is logged, and the next steps go on.
class PlayerRefusal : public KioskError {
public:
    PlayerRefusal(std::wstring operation, std::wstring result, bool notImplemented)
        : KioskError(operation + L": " + result), operation_(std::move(operation)), notImplemented_(notImplemented) {}
    const std::wstring& operation() const { return operation_; }
    bool notImplemented() const { return notImplemented_; }

private:
    std::wstring operation_;
    bool notImplemented_;
};

// The media player as the promo drives it. Each operation throws PlayerRefusal when refused.
class IPromoPlayer {
public:
    virtual ~IPromoPlayer() = default;
    virtual void SetUiMode(const std::wstring& mode) = 0;
    virtual void SetStretchToFit(bool stretch) = 0;
    virtual void SetMode(const std::wstring& mode, bool enabled) = 0; // of the player's settings
    virtual void SetVolume(int volume) = 0;                             // of the player's settings, 0..100
    virtual void SetMute(bool mute) = 0;                                // of the player's settings
    virtual void SetUrl(const std::wstring& url) = 0;
    virtual void Rewind() = 0; // of the player's controls: currentPosition := 0
    virtual void Play() = 0;   // of the player's controls
    virtual void Pause() = 0; // of the player's controls
};

// Drives the player in the fixed order. A refused step never stops the next ones and never
// reaches the visitor; each refusal is logged once per operation and result for the life of the
// window, so a platform gap does not fill the log on every state change.
class PromoPlayback {
public:
    PromoPlayback(IPromoPlayer& player, std::function<bool(const std::wstring&)> fileExists,
                  std::function<void(const std::wstring&)> log)
        : player_(player), fileExists_(std::move(fileExists)), log_(std::move(log)) {}

    // uiMode "none", stretchToFit true, settings.setMode("loop", true), settings.volume 50,
    // settings.mute false, URL, controls.play; nothing when the file does not exist. The sound is
    // set each time: the player keeps what it was last given, and nothing else may change it.
    // When the player has this file open already (its URL was given and it played), the URL is not
    // given again: controls.currentPosition := 0 takes its place, so the video starts again from
    // its beginning without being closed and opened again (which holds the window's thread for
    // about 2.5 s under Wine while the screen and a touch wait). A refused rewind gives the URL.
    void Play(const std::wstring& fileName);
    // controls.pause: Stop, and the window hidden at the end of its fade-out. The playback stays
    // stopped until the next Play.
    void Pause();
    // The owner (the main window) is minimised: the promo window is hidden with it and pauses.
    void OwnerHidden();
    // The owner is shown again: a playback that Stop has not ended goes on (controls.play).
    void OwnerShown();

    bool Playing() const { return playing_; }

private:
    // Runs one player operation; false when the player refused it (logged once).
    template <typename F>
    bool Step(F&& action);

    IPromoPlayer& player_;
    std::function<bool(const std::wstring&)> fileExists_;
    std::function<void(const std::wstring&)> log_;
    std::vector<std::wstring> logged_;
    bool playing_ = false; // from Play until Stop: what the visitor should see
    std::wstring opened_;  // the file the player has open: its URL was taken and it played
};

inline constexpr int kPromoVolume = 50;

} // namespace kiosk
