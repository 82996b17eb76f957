/*
 * Runs the configuration dialog against a view interface, from loading the stored settings to
 * writing them back. FormCreate must come first: it sets view_, without which View throws, then
 * loads the settings, lays policies over them and fills the controls. OK leads through
 * ValidateInput to StoreInput. In between, own_ keeps the settings as loaded and config_ those
 * shown, so that values set by a policy can be taken out again before saving.
 */
#include "configurator/configurator.h"

#include <limits>

#include "base/kiosk_error.h"
#include "base/session_log.h"
#include "base/text.h"
#include "settings/setting_fields.h"

namespace kiosk {

// FileRowOf uses the value of a FileRow as the index, so the entries must stand in the order of
// that enum. The member pointers let one loop fill the fields and another read them back; the last
// flag selects the video dialog.
const std::array<FileRowInfo, 7> kFileRows = {{
    {FileRow::Logo, L"Logo", &TMarkupConfig::sImageLogo, CfgText::Logo, false},
    {FileRow::Call, L"\"Call\" button image", &TMarkupConfig::sImageCall, CfgText::Call, false},
    {FileRow::Calling, L"\"Calling\" button image", &TMarkupConfig::sImageCalling, CfgText::Calling, false},
    {FileRow::Reject, L"\"End call\" button image", &TMarkupConfig::sImageReject, CfgText::Reject, false},
    {FileRow::Connecting, L"\"Connecting\" button image", &TMarkupConfig::sImageConnecting, CfgText::Connecting, false},
    {FileRow::Background, L"Background", &TMarkupConfig::sImageBackgound, CfgText::Background, false},
    {FileRow::Video, L"Promo video", &TMarkupConfig::sVideo, CfgText::Video, true},
}};

const FileRowInfo& FileRowOf(FileRow row) { return kFileRows[static_cast<size_t>(row)]; }

PictureSize RecommendedSize(FileRow row, const TMarkupData& d) {
    switch (row) {
    case FileRow::Logo: return {d.VideoWidth, d.LogoHeight};
    case FileRow::Call:
    case FileRow::Calling:
    case FileRow::Reject:
    case FileRow::Connecting: return {d.VideoWidth, d.CallHeight};
    // The background leaves room for two bars: a screen height of 1080 gives 1080 - 2 x
    // kBarHeight.
    case FileRow::Background: return {d.ScreenWidth, d.ScreenHeight - kBarHeight - kBarHeight};
    case FileRow::Video: return {d.VideoWidth, d.VideoHeight};
    }
    return {};
}

std::wstring RecommendedText(PictureSize size) {
    return L"Recommended: Width=" + Dec(size.width) + L", Height=" + Dec(size.height);
}

// Index 2 stands for layout 6, while 0, 1 and the negative index of no choice are stored as they
// are. LayoutIndex turns -1, 0, 1 and 6 back into the index they came from.
std::int32_t LayoutFromIndex(int index) { return index <= 1 ? index : 6; }

int LayoutIndex(std::int32_t layout) {
    if (layout < 0) return -1;
    return layout >= 2 ? 2 : layout;
}

int CallToIndex(TCallToType type) { return type > ctAB ? static_cast<int>(ctAB) : static_cast<int>(type); }

// Text that is not a whole number gives min instead of an error: with a range of 1 to 60, an empty
// field, "-" and "12a" all give 1, while "75" gives 60.
int NumberFieldValue(const std::wstring& text, int min, int max) {
    const std::wstring t = TrimControl(text);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == L'-' || t[i] == L'+')) negative = t[i++] == L'-';
    if (i == t.size()) return min;
    long long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < L'0' || t[i] > L'9') return min;
        // Eleven nines stop at 9,999,999,999, which long long holds and the limits below cut to
        // max; the remaining characters are still checked for being digits.
        if (value < std::numeric_limits<int>::max()) value = value * 10 + (t[i] - L'0'); // saturates past int
    }
    if (negative) value = -value;
    if (value < min) return min;
    if (value > max) return max;
    return static_cast<int>(value);
}

// The separator is kept: "C:\a\b.png" gives "C:\a\" and "C:b.png" gives "C:". A bare file name
// gives an empty text.
std::wstring FolderOf(const std::wstring& path) {
    const size_t last = path.find_last_of(L"\\/:");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last + 1);
}

IConfiguratorView& Configurator::View() {
    if (!view_) throw KioskError(L"The configurator has no window");
    return *view_;
}

// The line is logged before the box is shown, so the log has it even if ShowError fails.
void Configurator::ReportError(const std::wstring& message) {
    if (deps_.writeLog) deps_.writeLog(AppExceptionLine(message));
    View().ShowError(message);
}

void Configurator::FormCreate(IConfiguratorView& view) {
    view_ = &view;
    view.ShowPage(ConfigPage::ServerAndAuthorization);
    // Every value that can be read is loaded and shown; one that cannot shows its default and is
    // named to the person at the dialog (FormShow), so that OK never stores blanks over values that
    // were readable but not shown.
    unreadable_.clear();
    LoadSettings(deps_.registry, deps_.protector, config_, &unreadable_);
    // Copied before ApplyPolicies can change config_: StoreInput needs these values to write back
    // where a policy holds a setting.
    own_ = config_;
    if (deps_.policies) policy_ = ApplyPolicies(*deps_.policies, config_);
    const PolicyHeldControls held = ControlsHeldByPolicy(policy_.locks);
    int width = 0, height = 0;
    view.ScreenSize(width, height);
    // Works on the settings with policies applied, and must run before the recommendations below,
    // which are computed from markupData_.
    CalcMarkupData(config_, width, height, markupData_);

    for (const FileRowInfo& row : kFileRows) view.SetText(row.edit, config_.*row.field);
    view.SetText(CfgText::Server, config_.sServer);
    view.SetText(CfgText::User, config_.sUser);
    view.SetText(CfgText::Password, config_.sPassword);
    // Filled with the same password, so that an untouched pair passes the comparison in
    // ValidateInput.
    view.SetText(CfgText::ConfirmPassword, config_.sPassword);
    view.SetRadio(CfgRadio::CallTo, CallToIndex(config_.iCallToType));
    SetCallTo(config_.iCallToType, config_.sCallTo);
    view.ShowCallToPanel(CallToIndex(config_.iCallToType));
    view.SetChecked(CfgCheck::ForcedPortrait, config_.bForcedPortrait);
    view.SetChecked(CfgCheck::NotifyManager, config_.bNotifyManager);
    view.SetText(CfgText::Manager, config_.sManager);
    // The field is open only while notifying is on and no policy holds it; chbNotifyManagerClick
    // applies the same rule after a click.
    view.SetEnabled(CfgText::Manager, config_.bNotifyManager && !held.Holds(CfgText::Manager));
    view.SetChecked(CfgCheck::ShowChatMessages, config_.bShowChat);
    // The detour through text applies the field's own limits. The result is remembered so that
    // StoreInput can tell an untouched field from an edited one.
    chatDurationShown_ = Dec(NumberFieldValue(Dec(config_.iChatDuration), kChatDurationMin, kChatDurationMax));
    view.SetText(CfgText::ChatDuration, chatDurationShown_);
    view.SetChecked(CfgCheck::WriteLog, config_.bWriteLog);
    view.SetRadio(CfgRadio::Layout, LayoutIndex(config_.iLayout));
    for (const FileRowInfo& row : kFileRows)
        view.SetRecommendation(row.row, RecommendedText(RecommendedSize(row.row, markupData_)));
    actHardwareUpdate();
    if (held.Any()) view.ShowPolicyHeld(held, kPolicyLockedNote);
}

// Relies on FormCreate having filled unreadable_. Each message gets its own log line, but all of
// them share one box.
void Configurator::FormShow() {
    if (unreadable_.empty()) return;
    std::wstring list;
    for (const std::wstring& message : unreadable_) {
        if (deps_.writeLog) deps_.writeLog(AppExceptionLine(message));
        list += L"\n" + message;
    }
    View().ShowError(L"Some stored settings could not be read. The dialog shows their defaults, and OK stores "
                     L"the values shown in their place:\n" +
                     list);
}

// The checks stop at the first failure, so the person sees one message at a time and lands on the
// field concerned.
bool Configurator::ValidateInput() {
    IConfiguratorView& v = View();
    auto blank = [&](CfgText field) { return TrimControl(v.Text(field)).empty(); };
    auto fail = [&](const wchar_t* message, ConfigPage page, CfgText field) {
        v.ShowError(message);
        v.ShowPage(page);
        v.Focus(field);
        return false;
    };
    if (blank(CfgText::User))
        return fail(L"Field \"User ID\" not be empty", ConfigPage::ServerAndAuthorization, CfgText::User);
    // Compared as typed, so a trailing blank counts. Two empty fields match here and are caught by
    // the next check.
    if (v.Text(CfgText::Password) != v.Text(CfgText::ConfirmPassword))
        return fail(L"Passwords do not match. Please try again", ConfigPage::ServerAndAuthorization, CfgText::Password);
    if (blank(CfgText::Password))
        return fail(L"Field \"Password\" not be empty", ConfigPage::ServerAndAuthorization, CfgText::Password);
    const int callTo = v.Radio(CfgRadio::CallTo);
    if (callTo == ctUser && blank(CfgText::CallUserID))
        return fail(L"Field \"User id\" not be empty", ConfigPage::Call, CfgText::CallUserID);
    if (callTo == ctUsersList && blank(CfgText::CallUserIDList))
        return fail(L"Field \"User id\" not be empty", ConfigPage::Call, CfgText::CallUserIDList);
    return true;
}

void Configurator::StoreInput() {
    IConfiguratorView& v = View();
    // Kept for ChangedSettingNames below, because config_ is replaced before saving.
    const TMarkupConfig shown = config_;
    TMarkupConfig c = config_; // what the dialog does not show goes back as loaded
    for (const FileRowInfo& row : kFileRows) c.*row.field = v.Text(row.edit);
    c.sServer = v.Text(CfgText::Server);
    c.sUser = v.Text(CfgText::User);
    c.sPassword = v.Text(CfgText::Password);
    const int callTo = v.Radio(CfgRadio::CallTo);
    // A negative index means that no button is chosen; it is stored as ctUser.
    c.iCallToType = callTo < 0 ? ctUser : static_cast<TCallToType>(callTo);
    // Must follow the type, which decides the field that is read; text in the other field is not
    // stored.
    c.sCallTo = GetCallTo(c.iCallToType);
    c.bForcedPortrait = v.Checked(CfgCheck::ForcedPortrait);
    c.bNotifyManager = v.Checked(CfgCheck::NotifyManager);
    c.sManager = v.Text(CfgText::Manager);
    c.bShowChat = v.Checked(CfgCheck::ShowChatMessages);
    // A longer duration than the field offers (the kiosk honours it; a policy may set up to an
    // hour) shows as the field's maximum; left as shown, it is stored back as it was, not cut to
    // the maximum behind the person's back.
    const std::wstring chatDuration = v.Text(CfgText::ChatDuration);
    c.iChatDuration = config_.iChatDuration > kChatDurationMax && chatDuration == chatDurationShown_
                          ? config_.iChatDuration
                          : NumberFieldValue(chatDuration, kChatDurationMin, kChatDurationMax);
    c.bWriteLog = v.Checked(CfgCheck::WriteLog);
    c.iLayout = LayoutFromIndex(v.Radio(CfgRadio::Layout));
    config_ = c;
    // A value that a policy holds is stored as the kiosk's key had it, never as the policy sets it.
    if (!SaveSettings(deps_.registry, deps_.protector, WithoutPolicyValues(config_, own_, policy_.locks)))
        throw KioskError(std::wstring(L"Cannot open or create the registry key HKEY_CURRENT_USER\\") + kSettingsKey +
                         L": the settings were not stored");
    // Names only: the log and the Event Log say what changed, never to what.
    const std::wstring changed = ChangedSettingNames(shown, config_);
    if (deps_.writeLog) deps_.writeLog(L"Settings changed: " + (changed.empty() ? std::wstring(L"none") : changed));
}

// True only when the input passed and was stored. After a failed check the message has already
// been shown, so the caller need not add one.
bool Configurator::actOKExecute() {
    if (!ValidateInput()) return false;
    try {
        StoreInput();
        return true;
    } catch (const std::exception& e) {
        ReportError(ErrorText(e)); // nothing typed is lost: the dialog stays open
        return false;
    }
}

std::wstring Configurator::GetCallTo(int type) {
    if (type == ctUser) return View().Text(CfgText::CallUserID);
    if (type == ctUsersList) return View().Text(CfgText::CallUserIDList);
    return {};
}

// Both fields are cleared first, so the one that does not belong to the type keeps no old text.
void Configurator::SetCallTo(int type, const std::wstring& text) {
    View().SetText(CfgText::CallUserID, L"");
    View().SetText(CfgText::CallUserIDList, L"");
    if (type == ctUser) View().SetText(CfgText::CallUserID, text);
    if (type == ctUsersList) View().SetText(CfgText::CallUserIDList, text);
}

// Gives back the old path on cancel and when the picture cannot be loaded, so btnSelectClick can
// write the result into the field without a check.
std::wstring Configurator::ChooseImageFile(const std::wstring& path) {
    const auto chosen = View().RunPictureDialog(FolderOf(path));
    if (!chosen) return path;
    if (View().TestLoadPicture(*chosen)) return *chosen;
    View().ShowError(L"Invalid image format");
    return path;
}

void Configurator::btnSelectClick(FileRow row) {
    // A row held by a policy ignores the click, whatever state its button is in.
    if (ControlsHeldByPolicy(policy_.locks).Holds(row)) return;
    const FileRowInfo& fileRow = FileRowOf(row);
    if (fileRow.video) { // btnSelectVideoClick: the file is not opened, the folder not preset
        if (auto chosen = View().RunVideoDialog()) View().SetText(fileRow.edit, *chosen);
        return;
    }
    View().SetText(fileRow.edit, ChooseImageFile(View().Text(fileRow.edit)));
}

void Configurator::btnClearClick(FileRow row) {
    if (ControlsHeldByPolicy(policy_.locks).Holds(row)) return;
    View().SetText(FileRowOf(row).edit, L"");
}

// An unknown folder and a file not yet written get separate messages; the viewer is asked for only
// after both checks.
void Configurator::btnShowLogFileClick() {
    const std::wstring path = View().LogFileName();
    if (path.empty()) {
        View().ShowError(L"There is no log file: the application data folder is not known");
        return;
    }
    if (!View().FileExists(path)) {
        View().ShowError(L"The log file has not been written yet:\n" + path);
        return;
    }
    View().ShowLogViewer(path);
}

void Configurator::chbNotifyManagerClick() {
    View().SetEnabled(CfgText::Manager, View().Checked(CfgCheck::NotifyManager) &&
                                            !ControlsHeldByPolicy(policy_.locks).Holds(CfgText::Manager));
}

// Neither call field is written here, so switching the choice does not clear what was typed;
// GetCallTo picks the right one on OK.
void Configurator::rgCallToClick() { View().ShowCallToPanel(View().Radio(CfgRadio::CallTo)); }

void Configurator::actHardwareUpdate() { View().SetHardwareAvailable(deps_.control != nullptr); }

// The control is passed on even when it is null. A standard exception from creating or running the
// window is logged and shown instead of reaching the caller.
void Configurator::actHardwareExecute() {
    try {
        auto window = View().CreateHardwareView();
        ShowHardwareDialog(*window, deps_.registry, kSettingsKey, deps_.control, deps_.writeLog);
    } catch (const std::exception& e) {
        ReportError(ErrorText(e));
    }
}

} // namespace kiosk
