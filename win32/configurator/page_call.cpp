// Page 2, "Call": how the operator is chosen, one panel for each rule, and the manager.
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

// The three panels overlap in the area right of the radio buttons. They are registered by item, so
// that the dialog can show the one that fits the selection.
void BuildCallPage(PageBuilder& b) {
    using kiosk::CfgText;
    auto& panels = b.Controls().callToPanel;
    b.Group(L"Call to:", {8, 6, 198, 118}, AnchorLeftTop);
    const wchar_t* items[] = {L"One user", L"List of users", L"Address book user"};
    // The index i is both the radio item and the panel index, so the order of the texts must match
    // the panels below. Rows are 28 units apart: item 2 spans 86 to 106, inside the group box that
    // ends at 118.
    for (int i = 0; i < 3; ++i) b.Radio(kiosk::CfgRadio::CallTo, i, items[i], {20, 30 + 28 * i, 190, 50 + 28 * i});

    panels[0] = {b.Label(L"User ID", {212, 10, 400, 26}),
                 b.Edit(CfgText::CallUserID, {212, 30, 685, 53}, StretchX, 0, L"user@server"),
                 b.Note(L"The user above should be added to the address book", {212, 62, 685, 94})};
    panels[1] = {b.Group(L"Comma-separated list", {212, 6, 685, 68}),
                 b.Edit(CfgText::CallUserIDList, {224, 30, 673, 53}, StretchX, 0,
                        L"user1@server, user2@server, user3@server"),
                 b.Note(L"Calling the first available user from the list above. All users must be added to the "
                        L"address book.",
                        {212, 76, 685, 112})};
    panels[2] = {b.Note(L"Calling a random available user from address book", {212, 10, 685, 42})};

    b.Check(kiosk::CfgCheck::NotifyManager, L"Enable manager notifications", {8, 300, 400, 320});
    b.Edit(CfgText::Manager, {8, 326, 685, 349}, StretchX, 0, L"manager@server");
    // An SS_ICON static gets its picture by message. The icon comes from a null instance, so it is
    // a shared system icon that nobody may destroy.
    HWND icon = b.Add(WC_STATICW, L"", SS_ICON, IDC_CFG_STATIC, {8, 360, 40, 392});
    ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    b.Controls().boldNotes.push_back(
        b.Note(L"Enter a full user ID: the user name, an at sign and the server (for example manager@server).",
               {48, 362, 685, 396}, true));
}

} // namespace kiosk::win
