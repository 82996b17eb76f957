/*
 * Moves device choices between the control, the hardware dialog and the registry. For the dialog,
 * the control's list texts become entries with "None" in front, the device in use is preselected,
 * and OK applies the choice to the control before it is stored. At start the way is reversed:
 * stored names are read and handed to the control. Small switch functions map a kind to the
 * control's matching call, so the loops treat all three kinds alike.
 */
#include "control/devices.h"

#include "base/session_log.h"
#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

namespace {

std::wstring ListText(IConferencingControl& c, DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Camera: return c.XGetCameraList();
    case DeviceKind::Speaker: return c.XGetSpeakerList();
    case DeviceKind::Microphone: return c.XGetMicList();
    }
    // Reached only by a value outside the enumeration; the empty text then leaves a list with
    // "None" alone.
    return {};
}

std::wstring InUse(IConferencingControl& c, DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Camera: return c.GetCamera();
    case DeviceKind::Speaker: return c.GetSpeaker();
    case DeviceKind::Microphone: return c.GetMicrophone();
    }
    return {};
}

void Use(IConferencingControl& c, DeviceKind kind, const std::wstring& name) {
    switch (kind) {
    case DeviceKind::Camera: c.SetCamera(name); break;
    case DeviceKind::Speaker: c.SetSpeaker(name); break;
    case DeviceKind::Microphone: c.SetMicrophone(name); break;
    }
}

void Deselect(IConferencingControl& c, DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Camera: c.XDeselectCamera(); break;
    case DeviceKind::Speaker: c.XDeselectSpeaker(); break;
    case DeviceKind::Microphone: c.XDeselectMic(); break;
    }
}

void CheckControlGiven(const IConferencingControl* control) {
    if (!control) throw KioskError(kUndefinedControlError);
}

} // namespace

const wchar_t* DeviceValueName(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Camera: return L"Camera";
    case DeviceKind::Speaker: return L"Speaker";
    case DeviceKind::Microphone: return L"Microphone";
    }
    return L"";
}

// `start` marks the beginning of the current line. With "A", CR LF, CR LF, "B", the first CR gives
// "A" and moves start to 3, the second gives an empty entry and moves it to 5, and the rest after
// the loop gives "B".
std::vector<std::wstring> SplitDeviceLines(std::wstring_view text) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\r' && text[i] != L'\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second line end and
        // add an empty entry.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// With equal names the first one wins. The result can always serve as an index once "None" has
// been put in front.
int SelectDevice(std::wstring_view name, const std::vector<std::wstring>& entries) {
    for (size_t i = 0; i < entries.size(); ++i)
        if (EqualIgnoringCase(entries[i], name)) return static_cast<int>(i);
    return 0;
}

void HardwareDialog::CheckControl() const { CheckControlGiven(control_); }

IConferencingControl& HardwareDialog::Control() const {
    CheckControl();
    return *control_;
}

void HardwareDialog::FillDeviceLists() {
    for (DeviceKind kind : kDeviceKinds) {
        DeviceList& list = lists_[static_cast<size_t>(kind)];
        list.entries = SplitDeviceLines(ListText(Control(), kind));
        // "None" must go in before the selection is looked up, as it moves every device up by one:
        // with devices "A" and "B" and "b" in use, the selected index is 2.
        list.entries.insert(list.entries.begin(), kNoDevice);
        list.selected = SelectDevice(InUse(Control(), kind), list.entries);
    }
}

void HardwareDialog::Select(DeviceKind kind, int index) {
    DeviceList& list = lists_[static_cast<size_t>(kind)];
    if (index >= 0 && static_cast<size_t>(index) < list.entries.size()) list.selected = index;
}

const std::wstring& HardwareDialog::SelectedText(DeviceKind kind) const {
    const DeviceList& list = List(kind);
    // at() throws std::out_of_range while the list is still empty, so FillDeviceLists has to run
    // first.
    return list.entries.at(static_cast<size_t>(list.selected));
}

void HardwareDialog::FormCloseQuery(bool ok) {
    if (!ok) return;
    try {
        for (DeviceKind kind : kDeviceKinds) {
            // Index 0 is "None". A device in use that is missing from the control's list is also
            // shown as "None", so OK without a new choice deselects it.
            if (List(kind).selected > 0)
                Use(Control(), kind, SelectedText(kind));
            else
                Deselect(Control(), kind);
        }
    } catch (const std::exception& e) {
        if (writeLog_) writeLog_(AppExceptionLine(ErrorText(e)));
        // Rethrows the original exception for the window to report. Kinds applied before the
        // failing one stay applied.
        throw;
    }
}

void HardwareDialog::Store(IRegistry& registry, const std::wstring& key) const {
    auto k = registry.Create(key);
    // Nothing may look stored that is not: the devices are in use already, so say what failed.
    if (!k) throw KioskError(L"Cannot open or create the registry key HKEY_CURRENT_USER\\" + key);
    // "None" is stored as text like any device name. Values written before a failing one remain in
    // the key.
    for (DeviceKind kind : kDeviceKinds)
        if (!k->Set(DeviceValueName(kind), TextValue(SelectedText(kind)))) ThrowSetFailed(DeviceValueName(kind));
}

bool ShowHardwareDialog(IHardwareView& view, IRegistry& registry, const std::wstring& key, IConferencingControl* control,
                        std::function<void(const std::wstring&)> writeLog) {
    HardwareDialog model(control, std::move(writeLog));
    // Without a control this throws before the window is shown.
    model.CheckControl();
    model.FillDeviceLists();
    const bool ok = view.ShowModal(model);
    // By now the window has run FormCloseQuery(true) without an exception, so only choices the
    // control took reach the registry.
    if (ok) model.Store(registry, key);
    return ok;
}

bool ApplyStoredDevices(IRegistry& registry, const std::wstring& key, IConferencingControl* control,
                        std::vector<std::wstring>& problems) {
    CheckControlGiven(control);
    // Open, unlike the Create in Store, does not make a missing key, so a kiosk with nothing
    // stored simply gets false.
    auto k = registry.Open(key);
    if (!k) return false;
    for (DeviceKind kind : kDeviceKinds) {
        try {
            // A missing value skips its kind and leaves that device as the control has it. The try
            // stands inside the loop so that one failure costs one kind only.
            if (auto name = ReadTextValue(*k, DeviceValueName(kind))) Use(*control, kind, *name);
        } catch (const std::exception& e) {
            problems.push_back(ErrorText(e));
        }
    }
    return true;
}

} // namespace kiosk
