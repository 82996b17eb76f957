// KioskMain: Windows around the kiosk (see kiosk.h for the files that define the other groups).
// What each event means is decided in session/windows_session.*; this carries it out.
#include "kiosk/kiosk.h"

#include "base/kiosk_error.h"

namespace kiosk {

void KioskMain::WindowsSessionEvent(const SessionReaction& reaction) noexcept {
    try {
        // When the session ends, Windows may end the process at any moment after the message has
        // been answered: the line is written first, while it still can be.
        if (!reaction.log.empty()) WriteLog(reaction.log);
        if (reaction.leave) {
            display_.Release();
            WMKioskTerminate(); // the orderly exit: no restart and no configurator from now on
            return;
        }
        if (reaction.checkLayout) CheckLayout();
        if (reaction.connectNow) unattended_.Resumed();
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e)); // nobody is waiting on these: logged, no box
    } catch (...) {
        ContainEventError(L"Unknown error");
    }
}

void KioskMain::CheckLayout() {
    if (markupData_.ScreenWidth == 0) return; // before FormCreate: the start lays it out
    int width = 0, height = 0;
    deps_.view.ScreenSize(width, height);
    const bool relayout =
        width > 0 && height > 0 && (width != markupData_.ScreenWidth || height != markupData_.ScreenHeight);
    if (relayout) {
        // The start's rules at the new size: the window covers the screen again and places its
        // parts, its pictures follow their places' sizes, and the promo moves with the video area.
        LayOut(width, height);
        PlacePromo(markupData_, deps_.promo);
    }
    WriteLog(ScreenCheckLine(width, height, relayout));
}

} // namespace kiosk
