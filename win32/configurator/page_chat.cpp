// Page 4, "Chat": whether chat messages show, and for how long.
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

void BuildChatPage(PageBuilder& b) {
    b.Check(kiosk::CfgCheck::ShowChatMessages, L"Show messages", {16, 20, 300, 40});
    b.Label(L"Chat message display time", {16, 58, 196, 74});
    // ES_NUMBER refuses typed characters other than digits, and the limit of three characters
    // applies to typing, not to text set by the program.
    HWND edit = b.Edit(kiosk::CfgText::ChatDuration, {200, 54, 252, 77}, AnchorLeftTop, ES_NUMBER | ES_RIGHT);
    ::SendMessageW(edit, EM_SETLIMITTEXT, 3, 0);
    // The up-down control writes its position into the edit as a number; UDS_NOTHOUSANDS keeps
    // separators out of that text.
    HWND spin = b.Add(UPDOWN_CLASSW, L"", UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, IDC_CFG_CHAT_SPIN,
                      {252, 54, 269, 77});
    ::SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    ::SendMessageW(spin, UDM_SETRANGE32, kiosk::kChatDurationMin, kiosk::kChatDurationMax);
    b.Controls().chatSpin = spin;
    b.Label(L"sec.", {276, 58, 330, 74});
}

} // namespace kiosk::win
