/*
 * Draws a placeholder picture into a device context with plain GDI: background, inset frame, then
 * centred rows of text. The sizes derive from the area, within fixed limits, and each pen, brush
 * and font created here is deleted before returning.
 */
#include "paint.h"

#include <algorithm>

namespace kiosk::sim {

namespace {

// The negative height asks GDI for a character height, not a cell height that includes internal
// leading. The caller owns the font and must delete it.
HFONT MakeFont(int height, bool bold) {
    return CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

} // namespace

void PaintPlaceholder(HDC dc, const RECT& area, const std::vector<std::wstring>& lines) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return;

    HBRUSH background = CreateSolidBrush(RGB(18, 22, 30));
    FillRect(dc, &area, background);
    DeleteObject(background);

    // A frame that reads as a video area.
    const int inset = std::max(4, std::min(width, height) / 40);
    HPEN pen = CreatePen(PS_SOLID, std::max(2, inset / 3), RGB(52, 110, 190));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, area.left + inset, area.top + inset, area.right - inset, area.bottom - inset);
    // A pen must not be deleted while selected, so the old objects go back into the context first.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    if (lines.empty()) return;
    const int count = static_cast<int>(lines.size());
    // For 1280x720 and four lines, min(720 / 7, 1280 / 20) gives a title of 64, other lines of 48,
    // a total of 96 + 216 = 312 and a first row 204 below the top.
    const int titleHeight = std::clamp(std::min(height / (count + 3), width / 20), 10, 96);
    const int lineHeight = std::max(9, titleHeight * 3 / 4);
    const int total = titleHeight * 3 / 2 + (count - 1) * lineHeight * 3 / 2;
    int y = area.top + std::max(inset, (height - total) / 2);

    SetBkMode(dc, TRANSPARENT);
    HFONT title = MakeFont(titleHeight, true);
    HFONT body = MakeFont(lineHeight, false);
    HGDIOBJ oldFont = SelectObject(dc, title);
    for (int i = 0; i < count; ++i) {
        const int rowHeight = (i == 0 ? titleHeight : lineHeight) * 3 / 2;
        SelectObject(dc, i == 0 ? title : body);
        SetTextColor(dc, i == 0 ? RGB(255, 255, 255) : RGB(205, 215, 230));
        RECT row = {area.left + inset * 2, y, area.right - inset * 2, y + rowHeight};
        DrawTextW(dc, lines[i].c_str(), static_cast<int>(lines[i].size()), &row,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        y += rowHeight;
    }
    SelectObject(dc, oldFont);
    DeleteObject(title);
    DeleteObject(body);
}

} // namespace kiosk::sim
