/*
 * Shows three drop-down lists of devices in a modal dialog and hands the chosen entries back to
 * the model. ShowModal stores the model first, since the lists are filled from it while the dialog
 * initialises and OK passes the selected indices to it. Labels, combo box ids, window handles and
 * kiosk::kDeviceKinds are paired by position, so an order changed in one must be changed in the
 * others.
 */
#include "configurator/hardware_dialog.h"

#include <commctrl.h>


namespace kiosk::win {

namespace {
constexpr SIZE kDesignClient{534, 220};
constexpr SIZE kMinimumSize{550, 200};
constexpr std::array<int, 3> kComboIds = {IDC_HW_CAMERA, IDC_HW_SPEAKER, IDC_HW_MICROPHONE};
} // namespace

HardwareWindow::HardwareWindow(HWND owner) : ScaledForm(kMinimumSize), owner_(owner) {}

bool HardwareWindow::ShowModal(kiosk::HardwareDialog& model) {
    model_ = &model;
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    RegisterDialogClass(instance, kHardwareClass);
    // Cancel ends the dialog with IDCANCEL, so the caller gets false and the model has received no
    // selection.
    return RunModal(instance, owner_, ModalFormTemplate(kHardwareClass, L"Hardware")) == IDOK;
}

void HardwareWindow::Create() {
    StartScaling(hwnd_);
    layout_.SetDesignClient(kDesignClient);
    const wchar_t* labels[] = {L"Camera", L"Speaker", L"Microphone"};
    const int labelIds[] = {IDC_HW_LABEL_CAMERA, IDC_HW_LABEL_SPEAKER, IDC_HW_LABEL_MICROPHONE};
    const int comboWidths[] = {310, 309, 309};
    for (size_t i = 0; i < 3; ++i) {
        // Rows are 32 units apart: the third (i = 2) has y = 13 + 64 = 77 and its label starts at
        // 80.
        const int y = 13 + 32 * static_cast<int>(i);
        layout_.Add(hwnd_, WC_STATICW, labels[i], SS_RIGHT | SS_NOPREFIX, labelIds[i], {24, y + 3, 24 + 153, y + 19});
        // The height is that of the dropped-down list; the closed box takes its height from the font.
        combos_[i] = layout_.Add(hwnd_, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kComboIds[i],
                                 {208, y, 208 + comboWidths[i], y + 240}, StretchX);
        const kiosk::DeviceList& list = model_->List(kiosk::kDeviceKinds[i]);
        // Without CBS_SORT the box keeps the order of the model's list, so an index means the same
        // entry in both, here and when OK reads it back.
        for (const std::wstring& entry : list.entries)
            ::SendMessageW(combos_[i], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
        ::SendMessageW(combos_[i], CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
    }
    layout_.AddOkCancel(hwnd_, {208, 175, 361, 208}, {364, 175, 517, 208});
    SizeClientAndCentre(hwnd_, kDesignClient);
    Relayout();
}

void HardwareWindow::Relayout() { layout_.Apply(hwnd_, dpi_, static_cast<HFONT>(font_.get())); }

INT_PTR HardwareWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        Guarded([&] { Create(); });
        return TRUE; // the focus goes to the first list
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            Guarded([&] {
                // CB_GETCURSEL gives CB_ERR (-1) for a list with nothing selected, and Select
                // receives that value unchanged.
                for (size_t i = 0; i < 3; ++i)
                    model_->Select(kiosk::kDeviceKinds[i],
                                   static_cast<int>(::SendMessageW(combos_[i], CB_GETCURSEL, 0, 0)));
                // FormCloseQuery: the control takes the devices now; a refusal keeps the dialog open.
                model_->FormCloseQuery(true);
                ::EndDialog(hwnd_, IDOK);
            });
            return TRUE;
        }
        if (id == IDCANCEL) {
            ::EndDialog(hwnd_, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default: return HandleSizing(hwnd_, msg, wParam, lParam) ? TRUE : FALSE;
    }
}

} // namespace kiosk::win
