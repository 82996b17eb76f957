/*
 * Drives a window's alpha value from timer ticks: SoftShow and SoftHide set a starting value and
 * start one timer, and OnTimer moves the value until a limit ends the fade. The running flags
 * mirror the window's timers and decide which ticks count.
 */
#include "overlays/fade.h"

namespace kiosk {

void Fade::Start(FadeTimer timer, int intervalMs) {
    running_[Index(timer)] = true;
    window_.StartTimer(timer, intervalMs);
}

void Fade::Stop(FadeTimer timer) {
    running_[Index(timer)] = false;
    window_.StopTimer(timer);
}

void Fade::SetAlpha(int alpha) {
    alpha_ = alpha;
    window_.SetAlpha(alpha);
}

bool Fade::SoftShow() {
    Stop(FadeTimer::Show);
    Stop(FadeTimer::Hide);
    if (window_.Visible()) return false;
    // Set while the window is still hidden, so it does not appear at the alpha left by an earlier
    // fade.
    SetAlpha(schedule_.from);
    window_.Appear();
    Start(FadeTimer::Show, schedule_.showIntervalMs);
    return true;
}

void Fade::SoftHide() {
    Stop(FadeTimer::Show);
    Stop(FadeTimer::Hide);
    if (!window_.Visible()) return;
    SetAlpha(schedule_.top);
    Start(FadeTimer::Hide, schedule_.hideIntervalMs);
}

void Fade::OnTimer(FadeTimer timer) {
    if (!Running(timer)) return;
    switch (timer) {
    case FadeTimer::Show: {
        int v = alpha_ + schedule_.step;
        // With the default schedule ten ticks lead from 50 to 250; the eleventh would give 270 and
        // is held at 255.
        if (v >= schedule_.top) {
            v = schedule_.top;
            Stop(FadeTimer::Show);
        }
        SetAlpha(v);
        break;
    }
    case FadeTimer::Hide: {
        int v = alpha_ - schedule_.step;
        if (v <= schedule_.from) {
            Stop(FadeTimer::Hide);
            SetAlpha(schedule_.from);
            window_.Disappear(); // last: a message window is gone after this
            return;
        }
        SetAlpha(v);
        break;
    }
    case FadeTimer::Life: break; // the owner's timer; its owner reacts
    }
}

Fade::Phase Fade::CurrentPhase() const {
    if (!window_.Visible()) return Phase::Hidden;
    if (Running(FadeTimer::Show)) return Phase::FadingIn;
    if (Running(FadeTimer::Hide)) return Phase::FadingOut;
    return Phase::Shown;
}

} // namespace kiosk
