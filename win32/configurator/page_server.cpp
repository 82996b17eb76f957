// Page 0, "Server and Authorization": the server, the kiosk's account and the log file.
#include <windows.h>
#include <commctrl.h>

#include "configurator/pages.h"

namespace kiosk::win {

void BuildServerPage(PageBuilder& b) {
    using kiosk::CfgText;
    const struct {
        const wchar_t* label;
        CfgText field;
    } rows[] = {{L"Server", CfgText::Server},
                {L"User ID", CfgText::User},
                {L"Password", CfgText::Password},
                {L"Confirm password", CfgText::ConfirmPassword}};
    int y = 24;
    // Rows are 40 units apart, so the edits start at 24, 64, 104 and 144. The label sits 4 units
    // lower than its edit to line up with the text inside it.
    for (const auto& row : rows) {
        b.Label(row.label, {24, y + 4, 170, y + 20});
        const bool secret = row.field == CfgText::Password || row.field == CfgText::ConfirmPassword;
        HWND edit = b.Edit(row.field, {180, y, 669, y + 23}, StretchX, secret ? ES_PASSWORD : 0);
        // Sets the mask explicitly, so both password fields show asterisks whatever the control's
        // default character is.
        if (secret) ::SendMessageW(edit, EM_SETPASSWORDCHAR, L'*', 0);
        y += 40;
    }
    b.Check(kiosk::CfgCheck::WriteLog, L"Keep log file", {24, 398, 200, 418});
    b.Controls().showLogFile = b.Button(IDC_CFG_SHOW_LOG, L"Show...", {208, 394, 308, 421});
}

} // namespace kiosk::win
