#pragma once
// TfrmConfigurator: the settings dialog. A tab control with one child page per tab (one file a page),
// "Hardware", "OK" and "Cancel". The window moves values between its controls and kiosk::Configurator.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>

#include "configurator/configurator.h"
#include "base/dialog_base.h"
#include "configurator/pages.h"

namespace kiosk::win {

inline constexpr wchar_t kConfiguratorClass[] = L"TfrmConfigurator";

class ConfiguratorWindow final : public kiosk::IConfiguratorView, private DialogBase, private ScaledForm {
public:
    explicit ConfiguratorWindow(HWND owner);
    ~ConfiguratorWindow() override;

    // Runs the dialog modally over the owner; true when it closed with OK (the settings are stored).
    bool ShowModal(kiosk::Configurator& model);

    // kiosk::IConfiguratorView
    void SetText(kiosk::CfgText field, const std::wstring& text) override;
    std::wstring Text(kiosk::CfgText field) override;
    void SetChecked(kiosk::CfgCheck box, bool checked) override;
    bool Checked(kiosk::CfgCheck box) override;
    void SetRadio(kiosk::CfgRadio group, int index) override;
    int Radio(kiosk::CfgRadio group) override;
    void SetEnabled(kiosk::CfgText field, bool enabled) override;
    void ShowCallToPanel(int index) override;
    void SetRecommendation(kiosk::FileRow row, const std::wstring& text) override;
    void SetHardwareAvailable(bool available) override;
    void ShowPage(kiosk::ConfigPage page) override;
    void Focus(kiosk::CfgText field) override;
    void ShowError(const std::wstring& message) override;
    void ScreenSize(int& width, int& height) override;
    std::optional<std::wstring> RunPictureDialog(const std::wstring& folder) override;
    std::optional<std::wstring> RunVideoDialog() override;
    bool TestLoadPicture(const std::wstring& path) override;
    bool FileExists(const std::wstring& path) override;
    std::wstring LogFileName() override;
    void ShowLogViewer(const std::wstring& path) override;
    std::unique_ptr<kiosk::IHardwareView> CreateHardwareView() override;
    void ShowPolicyHeld(const kiosk::PolicyHeldControls& held, const std::wstring& note) override;

private:
    // One page: a child dialog that hands its controls' notifications to the configurator.
    class Page final : public DialogBase {
    public:
        Page(ConfiguratorWindow& owner, int index) : owner_(owner), index_(index) {}
        HWND Create(HWND parent);
        ControlLayout& Layout() { return layout_; }

    private:
        INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
        void OnError(const std::wstring& message) noexcept override { owner_.OnError(message); }
        ConfiguratorWindow& owner_;
        int index_;
        ControlLayout layout_{kPageDesignClient};
    };

    INT_PTR HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Create();
    void Relayout() override;
    // Disables a control that a policy holds and marks its page with the note (once a page).
    void HoldControl(HWND control, const std::wstring& note);
    void ShowPageIndex(int index);
    bool Command(int id, int code);
    void DrawLayoutPicture(const DRAWITEMSTRUCT& item);

    HWND owner_;
    kiosk::Configurator* model_ = nullptr;
    ControlLayout layout_;
    HWND tabs_ = nullptr;
    HWND hardware_ = nullptr;
    std::array<std::unique_ptr<Page>, 5> pages_;
    ConfiguratorControls controls_;
};

} // namespace kiosk::win
