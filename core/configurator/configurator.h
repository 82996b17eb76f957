#pragma once
// The configurator's model: its own copy of the settings, how the controls are filled from it,
// the order of the input checks with their messages, pages and fields, and how the input is stored.
// The dialog window moves values between its controls and this model and decides nothing.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/control.h"
#include "control/devices.h"
#include "settings/markup.h"
#include "settings/policy.h"
#include "settings/settings.h"

namespace kiosk {

// Pages of the dialog, in the order of their tabs.
enum class ConfigPage { ServerAndAuthorization = 0, View = 1, Call = 2, Layout = 3, Chat = 4 };
inline constexpr std::array<const wchar_t*, 5> kConfigPageCaptions = {L"Server and Authorization", L"View", L"Call",
                                                                      L"Layout", L"Chat"};

// The dialog's text fields (edits, the number field's text included).
enum class CfgText {
    Server, User, Password, ConfirmPassword,                             // page 0
    Logo, Call, Calling, Reject, Connecting, Background, Video,          // page 1, read-only
    CallUserID, CallUserIDList, Manager,                                 // page 2
    ChatDuration,                                                        // page 4
};
enum class CfgCheck { WriteLog, ForcedPortrait, NotifyManager, ShowChatMessages };
// Radio groups; an index of -1 means that no item is selected.
enum class CfgRadio { CallTo, Layout };

// The seven file rows of the "View" page, built from one table.
enum class FileRow { Logo, Call, Calling, Reject, Connecting, Background, Video };
struct FileRowInfo {
    FileRow row;
    const wchar_t* label;
    std::wstring TMarkupConfig::*field;
    CfgText edit;
    bool video; // chosen with the video dialog, not tested as a picture
};
extern const std::array<FileRowInfo, 7> kFileRows;
const FileRowInfo& FileRowOf(FileRow row);

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};
// The recommended size of a row's picture or video, from the computed layout.
PictureSize RecommendedSize(FileRow row, const TMarkupData& data);
// "Recommended: Width=%d, Height=%d".
std::wstring RecommendedText(PictureSize size);
// What the recommended labels show until they are filled.
inline constexpr wchar_t kRecommendedEmpty[] = L"Recommended: ";

inline constexpr int kChatDurationMin = 1;
inline constexpr int kChatDurationMax = 120;

// Radio index -> stored layout: 1 or less gives the index itself (-1 for no selection), 2 and more give 6.
std::int32_t LayoutFromIndex(int index);
// Stored layout -> radio index: 2 or more selects the last item, a negative value none.
int LayoutIndex(std::int32_t layout);
// Stored "Call to type" -> radio index: values above 2 select "Address book user".
int CallToIndex(TCallToType type);
// The number a number field stands for: its text as a decimal number brought into [min, max];
// a text that is no number stands for min.
int NumberFieldValue(const std::wstring& text, int min, int max);
// The folder part of a path, with its final separator ("" when it has none).
std::wstring FolderOf(const std::wstring& path);

// The dialog's controls whose values the organisation's policies hold (policy.h).
struct PolicyHeldControls {
    std::vector<CfgText> texts;
    std::vector<CfgCheck> checks;
    std::vector<CfgRadio> radios;
    std::vector<FileRow> fileRows; // the edit with its "Select..." and "Clear" buttons
    bool Any() const { return !texts.empty() || !checks.empty() || !radios.empty() || !fileRows.empty(); }
    bool Holds(CfgText field) const;
    bool Holds(FileRow row) const;
    bool operator==(const PolicyHeldControls&) const = default;
};
PolicyHeldControls ControlsHeldByPolicy(const PolicyLocks& locks);

// What the model asks of the dialog window.
class IConfiguratorView {
public:
    virtual ~IConfiguratorView() = default;
    virtual void SetText(CfgText field, const std::wstring& text) = 0;
    virtual std::wstring Text(CfgText field) = 0;
    virtual void SetChecked(CfgCheck box, bool checked) = 0;
    virtual bool Checked(CfgCheck box) = 0;
    virtual void SetRadio(CfgRadio group, int index) = 0;
    virtual int Radio(CfgRadio group) = 0;
    virtual void SetEnabled(CfgText field, bool enabled) = 0;
    // The "Call" page shows the panel of the selected "Call to" item only.
    virtual void ShowCallToPanel(int index) = 0;
    virtual void SetRecommendation(FileRow row, const std::wstring& text) = 0;
    // actHardware enabled and "Show..." visible.
    virtual void SetHardwareAvailable(bool available) = 0;
    virtual void ShowPage(ConfigPage page) = 0;
    // Puts the keyboard focus into the field if it can take it.
    virtual void Focus(CfgText field) = 0;
    // Modal error box over the dialog, one OK button.
    virtual void ShowError(const std::wstring& message) = 0;
    virtual void ScreenSize(int& width, int& height) = 0;
    // The picture dialog starting in `folder` (its own default when empty); nothing when cancelled.
    virtual std::optional<std::wstring> RunPictureDialog(const std::wstring& folder) = 0;
    virtual std::optional<std::wstring> RunVideoDialog() = 0;
    // Loads the file into the hidden test picture, as the main window loads pictures; false when it fails.
    virtual bool TestLoadPicture(const std::wstring& path) = 0;
    virtual bool FileExists(const std::wstring& path) = 0;
    // The session log's path ("" when it has none).
    virtual std::wstring LogFileName() = 0;
    // Shows the file in the kiosk's own read-only log viewer (log_viewer.h), modally over the
    // dialog. Nothing is handed to another program: from there a person could reach the desktop.
    virtual void ShowLogViewer(const std::wstring& path) = 0;
    // The hardware dialog window, owned by this dialog.
    virtual std::unique_ptr<IHardwareView> CreateHardwareView() = 0;
    // Shows the held controls' values but lets nobody change them (disabled, buttons too), with
    // `note` (kPolicyLockedNote) beside them. Called once from FormCreate, only when a policy holds
    // something. The default does nothing: a dialog without it still never stores over a policy
    // value (StoreInput), but lets the values be edited in vain.
    virtual void ShowPolicyHeld(const PolicyHeldControls& /*held*/, const std::wstring& /*note*/) {}
};

class Configurator;

// Where the main window shows the configurator: modally, over itself.
class IConfiguratorPort {
public:
    virtual ~IConfiguratorPort() = default;
    // Creates the dialog for this model and runs it; true when it closed with OK (settings stored).
    virtual bool ShowConfigurator(Configurator& model) = 0;
};

class Configurator {
public:
    struct Deps {
        IRegistry& registry;
        ISecretProtector& protector;
        IConferencingControl* control; // not owned; absent when none was given
        std::function<void(const std::wstring&)> writeLog;
        // The organisation's policy keys; none: the kiosk's own settings only.
        IPolicyStore* policies = nullptr;
    };

    explicit Configurator(Deps deps) : deps_(std::move(deps)) {}

    // WM_INITDIALOG: loads the settings that can be read and fills the controls.
    void FormCreate(IConfiguratorView& view);
    // Once the dialog is visible: says which stored settings could not be read, if any.
    void FormShow();

    // OK: checks, stores; true when the dialog may close with OK. A failing save is reported and
    // keeps the dialog open.
    bool actOKExecute();
    bool ValidateInput();
    // Throws KioskError when the settings cannot be stored.
    void StoreInput();

    // The "Select..." and "Clear" buttons of the file rows.
    void btnSelectClick(FileRow row);
    void btnClearClick(FileRow row);
    std::wstring ChooseImageFile(const std::wstring& path);
    void btnShowLogFileClick();
    void chbNotifyManagerClick();
    void rgCallToClick();
    void actHardwareUpdate();
    void actHardwareExecute();

    std::wstring GetCallTo(int type);
    void SetCallTo(int type, const std::wstring& text);

    const TMarkupConfig& Config() const { return config_; }
    const TMarkupData& MarkupData() const { return markupData_; }
    const std::vector<std::wstring>& Unreadable() const { return unreadable_; }
    // The settings the organisation's policies hold, by value name ("Server").
    const PolicyLocks& PolicyLocked() const { return policy_.locks; }

private:
    IConfiguratorView& View();
    void ReportError(const std::wstring& message);

    Deps deps_;
    IConfiguratorView* view_ = nullptr;
    TMarkupConfig config_{};
    TMarkupConfig own_{}; // as the kiosk's key gave it, before the policies
    std::wstring chatDurationShown_; // what FormCreate put into the chat duration's field
    PolicyResult policy_;
    TMarkupData markupData_{};
    std::vector<std::wstring> unreadable_;
};

} // namespace kiosk
