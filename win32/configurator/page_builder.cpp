/*
 * Creates the controls of a configurator page and returns their windows. Edits, check boxes and
 * radio buttons take their id from their enum value and are stored in the shared controls table
 * under that same value, while labels, notes and group boxes share one static id. All helpers go
 * through Add, which hands the page, the rectangle and the anchors to the layout.
 */
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

HWND PageBuilder::Label(const std::wstring& text, RECT r, unsigned anchors, DWORD style) {
    return Add(WC_STATICW, text, SS_LEFT | style, IDC_CFG_STATIC, r, anchors);
}

HWND PageBuilder::Note(const std::wstring& text, RECT r, bool bold) {
    HWND note = Add(WC_STATICW, text, SS_LEFT | SS_NOPREFIX, IDC_CFG_STATIC, r, StretchX);
    if (bold) layout_.MarkBold(note);
    return note;
}

HWND PageBuilder::Edit(kiosk::CfgText field, RECT r, unsigned anchors, DWORD style, const wchar_t* hint) {
    HWND edit = Add(WC_EDITW, L"", ES_AUTOHSCROLL | WS_TABSTOP | style, TextId(field), r, anchors, WS_EX_CLIENTEDGE);
    // TRUE keeps the hint visible while the empty edit has the focus.
    if (hint) ::SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(hint));
    controls_.text[static_cast<size_t>(field)] = edit;
    return edit;
}

HWND PageBuilder::Check(kiosk::CfgCheck box, const std::wstring& text, RECT r) {
    HWND check = Add(WC_BUTTONW, text, BS_AUTOCHECKBOX | WS_TABSTOP, CheckId(box), r);
    controls_.check[static_cast<size_t>(box)] = check;
    return check;
}

HWND PageBuilder::Radio(kiosk::CfgRadio group, int item, const std::wstring& text, RECT r) {
    // WS_GROUP on item 0 alone makes the later items part of its group, so create the items in
    // order, starting with 0.
    const DWORD first = item == 0 ? WS_GROUP | WS_TABSTOP : 0;
    HWND radio = Add(WC_BUTTONW, text, BS_AUTORADIOBUTTON | first, RadioId(group, item), r);
    controls_.radio[static_cast<size_t>(group)][static_cast<size_t>(item)] = radio;
    return radio;
}

HWND PageBuilder::Group(const std::wstring& text, RECT r, unsigned anchors) {
    return Add(WC_BUTTONW, text, BS_GROUPBOX, IDC_CFG_STATIC, r, anchors);
}

HWND PageBuilder::Button(int id, const std::wstring& text, RECT r, unsigned anchors) {
    return Add(WC_BUTTONW, text, BS_PUSHBUTTON | WS_TABSTOP, id, r, anchors);
}

} // namespace kiosk::win
