// Page 3, "Layout": the picture layout during a call, with a built-in picture of each.
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

void BuildLayoutPage(PageBuilder& b) {
    b.Group(L"Type when calling:", {8, 6, 218, 118}, AnchorLeftTop);
    const wchar_t* items[] = {L"Hide kiosk camera", L"Kiosk view in the corner", L"Kiosk view in the middle"};
    for (int i = 0; i < 3; ++i) b.Radio(kiosk::CfgRadio::Layout, i, items[i], {20, 30 + 28 * i, 212, 50 + 28 * i});
    for (int i = 0; i < 3; ++i) {
        const int left = 232 + 150 * i;
        // Drawn by the dialog; a click selects the layout that the picture shows.
        b.Controls().layoutPicture[static_cast<size_t>(i)] =
            b.Add(WC_STATICW, L"", SS_OWNERDRAW | SS_NOTIFY, IDC_CFG_LAYOUT_PICTURE_FIRST + i, {left, 14, left + 140, 114});
    }
}

} // namespace kiosk::win
