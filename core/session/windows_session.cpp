#include "session/windows_session.h"

#include "base/text.h"

namespace kiosk {

SessionReaction EndSessionReaction(bool ending) {
    if (!ending) return {L"Windows has cancelled the end of the session: the kiosk goes on"};
    return {kSessionEndingLine, false, false, true};
}

SessionReaction PowerReaction(unsigned event) {
    switch (event) {
    case power_event::kSuspend: return {L"Windows is going to sleep"};
    case power_event::kResumeAutomatic:
        // Sent at every wake, also with nobody at the screen: the one to act on. The screen may
        // have been replaced while the machine slept.
        return {L"Windows has resumed from sleep", true, true, false};
    case power_event::kResumeSuspend: return {L"Windows has resumed from sleep at a person's input"};
    default: return {};
    }
}

SessionReaction SessionChangeReaction(unsigned change) {
    switch (change) {
    case session_change::kConsoleConnect: return {L"Windows session: connected to the console", true};
    case session_change::kConsoleDisconnect: return {L"Windows session: disconnected from the console"};
    case session_change::kRemoteConnect: return {L"Windows session: connected remotely", true};
    case session_change::kRemoteDisconnect: return {L"Windows session: remote connection ended"};
    case session_change::kSessionLogon: return {L"Windows session: logged on"};
    case session_change::kSessionLogoff: return {L"Windows session: logged off"};
    case session_change::kSessionLock: return {L"Windows session: locked"};
    case session_change::kSessionUnlock: return {L"Windows session: unlocked"};
    case session_change::kRemoteControl: return {L"Windows session: remote control changed"};
    default: return {L"Windows session: change " + Dec(change)};
    }
}

SessionReaction DisplayChangeReaction() { return {L"", true}; }

SessionReaction DpiChangeReaction(unsigned dpi) {
    return {L"The display's pixel density changed to " + Dec(dpi) + L" dpi", true};
}

std::wstring ScreenCheckLine(int width, int height, bool laidOutAgain) {
    // Portrait as the layout counts it: only a screen wider than high is landscape.
    return L"Screen " + Dec(width) + L"x" + Dec(height) + (width > height ? L" (landscape)" : L" (portrait)") +
           (laidOutAgain ? L": laid out again" : L": layout unchanged");
}

void DisplayKeeper::SetAlways(std::uint32_t keepDisplayOn) {
    always_ = keepDisplayOn != 0;
    Update();
}

void DisplayKeeper::SetCallInProgress(bool inCall) {
    inCall_ = inCall;
    Update();
}

void DisplayKeeper::Release() {
    released_ = true;
    Update();
}

void DisplayKeeper::Update() {
    const bool wanted = !released_ && (always_ || inCall_);
    if (wanted == kept_) return;
    if (!port_.KeepDisplayOn(wanted)) {
        // Nothing to show a visitor; once in the log is enough, the next change tries again.
        if (!refusalLogged_) log_.Write(L"Windows refused to change the display's power state");
        refusalLogged_ = true;
        return;
    }
    kept_ = wanted;
    // Calls come and go all day: only the setting's lasting request is worth a line.
    if (wanted && always_) log_.Write(L"Display kept on while the kiosk runs (Keep Display On)");
}

} // namespace kiosk
