/*
 * Maps each FadeTimer to a fixed window timer id and back, so that a window can start and stop its
 * fades and recognise their ticks in WM_TIMER.
 */
#include "overlays/fade_timers.h"

#include <string>

#include "base/kiosk_error.h"

namespace kiosk::win {

namespace {
constexpr FadeTimer kAll[] = {FadeTimer::Show, FadeTimer::Hide, FadeTimer::Life};
UINT_PTR IdOf(FadeTimer timer) { return static_cast<UINT_PTR>(timer) + 1; } // 1..3; 0 is no timer id
} // namespace

// Starting a timer that already runs replaces it, because the id is the same.
void FadeTimers::Start(HWND window, FadeTimer timer, int intervalMs) const {
    if (!::SetTimer(window, IdOf(timer), static_cast<UINT>(intervalMs), nullptr))
        throw KioskError(std::wstring(L"Cannot start a timer of the ") + windowName_);
}

void FadeTimers::Stop(HWND window, FadeTimer timer) const noexcept {
    // With a null window, KillTimer would look for a timer belonging to no window.
    if (window) ::KillTimer(window, IdOf(timer));
}

void FadeTimers::StopAll(HWND window) const noexcept {
    for (FadeTimer timer : kAll) Stop(window, timer);
}

std::optional<FadeTimer> FadeTimers::Of(WPARAM timerId) {
    for (FadeTimer timer : kAll)
        if (timerId == IdOf(timer)) return timer;
    return std::nullopt;
}

} // namespace kiosk::win
