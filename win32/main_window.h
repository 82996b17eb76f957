#pragma once
// The kiosk's full-screen main window: paints the panels and pictures, hosts the conferencing
// control and turns window messages into calls of the core.
#include <windows.h>

#include <array>

#include "kiosk.h"
#include "parlex_control.h"
#include "pictures.h"
#include "window.h"

namespace kiosk::win {

// The window reports what happened to the core it is attached to; the composition root
// (app/kiosk_app.*) owns both and attaches them before Create.
class MainWindow final : public Window<MainWindow>, public IKioskView {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;

    void Attach(KioskMain& kiosk) { kiosk_ = &kiosk; }

    // Creates the (hidden) window, loads settings and pictures and hosts the control.
    void Create();
    // Covers the screen, lays the window out and shows the first state.
    void Show();
    // Destroys the control and the window (the core is told the control is gone).
    void Destroy();
    // Keyboard shortcuts of the window; true when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);

    // Where each part of the window lies, in client coordinates (the window covers the screen).
    const WindowGeometry& Geometry() const { return geometry_; }

    // IKioskView
    void ShowStatePictures(StatusPicture status, ButtonPicture button) override;
    void ScreenSize(int& width, int& height) override;
    bool FileExists(const std::wstring& path) override;
    void LoadPicture(PictureSlot slot, const std::wstring& path) override;
    void ShowError(const std::wstring& message) override;
    void RestoreApplication() override;
    void Terminate() override;

private:
    friend class Window<MainWindow>;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Errors of the main window go to the application's handler (logged, then an error box).
    void OnError(const std::wstring& message) noexcept;
    KioskMain& Core();
    void SetFullScreen(bool value);
    void Layout();
    void Paint(HDC dc);
    void HostControl();

    HINSTANCE instance_;
    KioskMain* kiosk_ = nullptr;
    HostedParlexControl control_;

    WindowGeometry geometry_{};
    std::array<Picture, 4> statusPictures_; // grey, red, green, yellow holders
    std::array<Picture, 4> buttonPictures_; // connecting, call, calling, reject holders
    Picture logo_, background_;
    StatusPicture shownStatus_ = StatusPicture::Grey;
    bool buttonShown_ = false;
    ButtonPicture shownButton_ = ButtonPicture::Connecting;
    bool pressedOnButton_ = false;
    HFONT headerFont_ = nullptr;
    HFONT footerFont_ = nullptr;
};

} // namespace kiosk::win
