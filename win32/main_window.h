#pragma once
// The kiosk's full-screen main window: paints the panels and pictures, hosts the conferencing
// control and turns window messages into calls of the core.
#include <windows.h>

#include <array>

#include "clock.h"
#include "data_protection.h"
#include "kiosk.h"
#include "log_file.h"
#include "parlex_control.h"
#include "pictures.h"
#include "random.h"
#include "registry.h"

namespace kiosk::win {

class MainWindow final : public IKioskView, public IKioskExtensions {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the (hidden) window, loads settings and pictures and hosts the control.
    void Create();
    // Covers the screen, lays the window out and shows the first state.
    void Show();
    // Keyboard shortcuts of the window; true when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);

    HWND Handle() const { return hwnd_; }
    KioskMain& Kiosk() { return kiosk_; }

    // IKioskView
    void ShowStatePictures(StatusPicture status, ButtonPicture button) override;
    void ScreenSize(int& width, int& height) override;
    bool FileExists(const std::wstring& path) override;
    void LoadPicture(PictureSlot slot, const std::wstring& path) override;
    void ShowError(const std::wstring& message) override;
    void RestoreApplication() override;
    void Terminate() override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    template <typename F>
    void Guarded(F&& action) noexcept;
    void SetFullScreen(bool value);
    void Layout();
    void Paint(HDC dc);
    void HostControl();

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    Registry registry_;
    DataProtection protector_;
    LogFile logFile_;
    Clock clock_;
    ClockSeededRandom random_;
    KioskMain kiosk_;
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
