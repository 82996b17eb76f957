#pragma once
// Control identifiers of the configurator (also read by the end-to-end tests, tests/e2e/ui_ids.py).
namespace kiosk::win {

enum ConfiguratorControlId : int {
    IDC_CFG_TABS = 1000,
    IDC_CFG_HARDWARE = 1001,
    // Text fields: 1100 + the model's CfgText.
    IDC_CFG_TEXT_FIRST = 1100,
    IDC_CFG_CHAT_SPIN = 1150,
    // Check boxes: 1200 + CfgCheck.
    IDC_CFG_CHECK_FIRST = 1200,
    // Radio buttons: 1300 + 10 * CfgRadio + item.
    IDC_CFG_RADIO_FIRST = 1300,
    // File rows: 1400 + 10 * FileRow + part.
    IDC_CFG_ROW_FIRST = 1400,
    IDC_CFG_ROW_SELECT = 1,
    IDC_CFG_ROW_CLEAR = 2,
    IDC_CFG_ROW_RECOMMEND = 3,
    IDC_CFG_ROW_LABEL = 4,
    IDC_CFG_SHOW_LOG = 1500,
    IDC_CFG_LAYOUT_PICTURE_FIRST = 1510, // + item
    IDC_CFG_POLICY_NOTE = 1520,          // "Set by your organisation" on a page with a held control
    IDC_CFG_STATIC = 1599,               // labels and notes that nothing refers to
};

} // namespace kiosk::win
