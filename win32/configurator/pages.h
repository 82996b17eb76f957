#pragma once
// The configurator's pages: each page file builds its controls with a PageBuilder, at 96-dpi design
// coordinates inside the page, and registers them where the dialog finds them.
#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "configurator/configurator.h"
#include "configurator/configurator_ids.h"
#include "base/dialog_base.h"

namespace kiosk::win {

// The page area of the tab control at the dialog's design size.
inline constexpr SIZE kPageDesignClient{693, 449};

// Where the dialog finds the controls that carry values.
struct ConfiguratorControls {
    std::array<HWND, 15> text{};  // by kiosk::CfgText
    std::array<HWND, 4> check{};  // by kiosk::CfgCheck
    std::array<std::array<HWND, 3>, 2> radio{}; // by kiosk::CfgRadio, then item
    std::array<std::vector<HWND>, 3> callToPanel; // the controls of each "Call to" item's panel
    std::array<HWND, 7> recommend{}; // by kiosk::FileRow
    std::array<HWND, 3> layoutPicture{};
    HWND showLogFile = nullptr;
    HWND chatSpin = nullptr;
    std::vector<HWND> boldNotes;
};

class PageBuilder {
public:
    PageBuilder(HWND page, ControlLayout& layout, ConfiguratorControls& controls)
        : page_(page), layout_(layout), controls_(controls) {}

    HWND Label(const std::wstring& text, RECT r, unsigned anchors = AnchorLeftTop, DWORD style = 0);
    HWND Note(const std::wstring& text, RECT r, bool bold = false);
    HWND Edit(kiosk::CfgText field, RECT r, unsigned anchors = StretchX, DWORD style = 0, const wchar_t* hint = nullptr);
    HWND Check(kiosk::CfgCheck box, const std::wstring& text, RECT r);
    HWND Radio(kiosk::CfgRadio group, int item, const std::wstring& text, RECT r);
    HWND Group(const std::wstring& text, RECT r, unsigned anchors = StretchX);
    HWND Button(int id, const std::wstring& text, RECT r, unsigned anchors = AnchorLeftTop);
    HWND Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, RECT r,
             unsigned anchors = AnchorLeftTop, DWORD exStyle = 0) {
        return layout_.Add(page_, cls, text, style, id, r, anchors, exStyle);
    }
    ConfiguratorControls& Controls() { return controls_; }

private:
    HWND page_;
    ControlLayout& layout_;
    ConfiguratorControls& controls_;
};

void BuildServerPage(PageBuilder& b);
void BuildViewPage(PageBuilder& b);
void BuildCallPage(PageBuilder& b);
void BuildLayoutPage(PageBuilder& b);
void BuildChatPage(PageBuilder& b);

inline int TextId(kiosk::CfgText field) { return IDC_CFG_TEXT_FIRST + static_cast<int>(field); }
inline int CheckId(kiosk::CfgCheck box) { return IDC_CFG_CHECK_FIRST + static_cast<int>(box); }
inline int RadioId(kiosk::CfgRadio group, int item) { return IDC_CFG_RADIO_FIRST + 10 * static_cast<int>(group) + item; }
inline int RowId(kiosk::FileRow row, int part) { return IDC_CFG_ROW_FIRST + 10 * static_cast<int>(row) + part; }

} // namespace kiosk::win
