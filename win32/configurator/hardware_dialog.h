#pragma once
// TfrmHardware: camera, speaker and microphone in three drop-down lists, over its owner.
#include <windows.h>

#include <array>

#include "control/devices.h"
#include "base/dialog_base.h"

namespace kiosk::win {

inline constexpr wchar_t kHardwareClass[] = L"TfrmHardware";

// Control identifiers (also read by the end-to-end tests).
enum HardwareControlId : int {
    IDC_HW_LABEL_CAMERA = 2001,
    IDC_HW_LABEL_SPEAKER,
    IDC_HW_LABEL_MICROPHONE,
    IDC_HW_CAMERA = 2011,
    IDC_HW_SPEAKER,
    IDC_HW_MICROPHONE,
};

class HardwareWindow final : public kiosk::IHardwareView, private DialogBase, private ScaledForm {
public:
    explicit HardwareWindow(HWND owner);
    bool ShowModal(kiosk::HardwareDialog& model) override;

private:
    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create();
    void Relayout() override;

    HWND owner_;
    kiosk::HardwareDialog* model_ = nullptr;
    ControlLayout layout_;
    std::array<HWND, 3> combos_{};
};

} // namespace kiosk::win
