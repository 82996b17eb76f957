#pragma once
// The window timers that run a Fade (core/overlays/fade.*), one per FadeTimer, for the promo window
// and each chat message window alike: their ids on the window, starting and stopping them, and what
// a tick that fails does.
#include <windows.h>

#include <optional>

#include "overlays/fade.h"

namespace kiosk::win {

class FadeTimers {
public:
    // `windowName` names the window in the error of a timer that cannot be started
    // ("Cannot start a timer of the <windowName>").
    explicit FadeTimers(const wchar_t* windowName) : windowName_(windowName) {}

    // Starts (or starts anew) `timer` on `window`; throws KioskError when Windows refuses.
    void Start(HWND window, FadeTimer timer, int intervalMs) const;
    void Stop(HWND window, FadeTimer timer) const noexcept;
    void StopAll(HWND window) const noexcept;

    // The fade timer a WM_TIMER's id stands for; nothing for any other timer of the window.
    static std::optional<FadeTimer> Of(WPARAM timerId);

    // One tick. A repeating timer disarms before it reports: when `tick` throws, `disarm` (which
    // stops that timer, and whatever else the window must do) runs first, then the error goes on
    // to the window's handler. Otherwise one fault would be reported on every tick.
    template <typename Tick, typename Disarm>
    static void RunTick(Tick&& tick, Disarm&& disarm) {
        try {
            tick();
        } catch (...) {
            disarm();
            throw;
        }
    }

private:
    const wchar_t* windowName_;
};

} // namespace kiosk::win
