#pragma once
// Camera, speaker and microphone: the hardware dialog's model (the lists the control reports, the
// device in use, applying and storing a choice) and applying the stored devices when the control
// has started.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "control/control.h"
#include "settings/settings.h"

namespace kiosk {

enum class DeviceKind { Camera = 0, Speaker = 1, Microphone = 2 };
// The order in which every step goes through the kinds.
inline constexpr std::array<DeviceKind, 3> kDeviceKinds = {DeviceKind::Camera, DeviceKind::Speaker,
                                                           DeviceKind::Microphone};

// The first entry of every list, standing for "no device of this kind".
inline constexpr wchar_t kNoDevice[] = L"None";
inline constexpr wchar_t kUndefinedControlError[] = L"sERR_UNDEFINED_PARLEX";

// Registry value of a kind: "Camera", "Speaker", "Microphone".
const wchar_t* DeviceValueName(DeviceKind kind);

// The entries of a list text, one a line: a line ends at CR LF, CR or LF; a last line without a
// line end is an entry; a line end at the very end adds no empty entry; an empty line between two
// others is an empty entry; an empty text gives no entries.
std::vector<std::wstring> SplitDeviceLines(std::wstring_view text);

// Index of the first entry equal to the name as a whole, letter case disregarded (non-ASCII letters
// too); 0, the "None" entry, when there is none.
int SelectDevice(std::wstring_view name, const std::vector<std::wstring>& entries);

struct DeviceList {
    std::vector<std::wstring> entries; // "None" first
    int selected = 0;
    bool operator==(const DeviceList&) const = default;
};

// The hardware dialog's state and steps; the window only shows the lists and reports the choice.
class HardwareDialog {
public:
    // `writeLog`, the session log, learns of a device the control refuses (see FormCloseQuery).
    explicit HardwareDialog(IConferencingControl* control, std::function<void(const std::wstring&)> writeLog = {})
        : control_(control), writeLog_(std::move(writeLog)) {}

    // Throws KioskError "sERR_UNDEFINED_PARLEX" when there is no control.
    void CheckControl() const;
    // Asks the control for its three lists and the devices in use, and selects them.
    void FillDeviceLists();

    const DeviceList& List(DeviceKind kind) const { return lists_[static_cast<size_t>(kind)]; }
    // The window's choice; an index outside the list is ignored.
    void Select(DeviceKind kind, int index);
    const std::wstring& SelectedText(DeviceKind kind) const;

    // The dialog closes: with OK every kind is applied to the control at once, camera, speaker,
    // microphone: the chosen name is set, or, for "None", the kind is deselected. Any other close
    // leaves the control alone. A failing call is logged as "OnAppException: " and the message, as
    // every error the person is shown, and thrown; the window then shows it and stays open.
    void FormCloseQuery(bool ok);

    // The three REG_SZ values, in the order camera, speaker, microphone, into `key` (created when
    // missing). Throws KioskError when the key can be neither opened nor created, or a write fails.
    void Store(IRegistry& registry, const std::wstring& key) const;

private:
    IConferencingControl& Control() const;

    IConferencingControl* control_;
    std::function<void(const std::wstring&)> writeLog_;
    std::array<DeviceList, 3> lists_;
};

// The hardware dialog window, shown modally over its owner.
class IHardwareView {
public:
    virtual ~IHardwareView() = default;
    // Shows the model's lists and reports the choice to it with Select. When OK is pressed it calls
    // model.FormCloseQuery(true); if that throws, the window reports the error and stays open.
    // Returns true when the window closed with OK.
    virtual bool ShowModal(HardwareDialog& model) = 0;
};

// ShowDialog: checks the control, fills the lists, shows the window, and only with OK stores the
// choice, which the control has taken by then. True when the dialog closed with OK.
bool ShowHardwareDialog(IHardwareView& view, IRegistry& registry, const std::wstring& key, IConferencingControl* control,
                        std::function<void(const std::wstring&)> writeLog = {});

// ApplySettings: sets the control's camera, speaker and microphone from the stored values that
// exist ("None" is passed on like any name; nothing is deselected here). False, with the control
// untouched, when the key cannot be opened. A value that cannot be read or applied does not keep
// the later ones from being applied: its message is added to `problems`.
bool ApplyStoredDevices(IRegistry& registry, const std::wstring& key, IConferencingControl* control,
                        std::vector<std::wstring>& problems);

} // namespace kiosk
