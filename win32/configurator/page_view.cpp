// Page 1, "View": six picture rows and the promo video row, all from one table, and the portrait switch.
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

namespace {

constexpr int kRowHeight = 46;

// One file row: its label and recommended size above, the read-only path with "Select..." and "Clear".
void FileRowControls(PageBuilder& b, const kiosk::FileRowInfo& row, int top) {
    b.Add(WC_STATICW, row.label, SS_LEFT | SS_NOPREFIX, RowId(row.row, IDC_CFG_ROW_LABEL), {20, top, 330, top + 16});
    b.Controls().recommend[static_cast<size_t>(row.row)] =
        b.Add(WC_STATICW, kiosk::kRecommendedEmpty, SS_RIGHT | SS_NOPREFIX, RowId(row.row, IDC_CFG_ROW_RECOMMEND),
              {337, top, 673, top + 16}, AnchorRight);
    b.Edit(row.edit, {20, top + 18, 513, top + 41}, StretchX, ES_READONLY);
    b.Button(RowId(row.row, IDC_CFG_ROW_SELECT), L"Select...", {519, top + 17, 599, top + 42}, AnchorRight);
    b.Button(RowId(row.row, IDC_CFG_ROW_CLEAR), L"Clear", {603, top + 17, 673, top + 42}, AnchorRight);
}

} // namespace

void BuildViewPage(PageBuilder& b) {
    int pictures = 0;
    for (const auto& row : kiosk::kFileRows) pictures += row.video ? 0 : 1;
    const int imagesBottom = 8 + 20 + pictures * kRowHeight + 4;
    b.Group(L"Images", {8, 6, 685, imagesBottom});
    const int videoTop = imagesBottom + 6;
    b.Group(L"Video", {8, videoTop, 685, videoTop + 20 + kRowHeight + 4});
    int top = 26;
    for (const auto& row : kiosk::kFileRows) {
        if (row.video) {
            FileRowControls(b, row, videoTop + 20);
        } else {
            FileRowControls(b, row, top);
            top += kRowHeight;
        }
    }
    b.Check(kiosk::CfgCheck::ForcedPortrait, L"Force portrait mode", {14, videoTop + 20 + kRowHeight + 12, 300,
                                                                       videoTop + 20 + kRowHeight + 32});
}

} // namespace kiosk::win
