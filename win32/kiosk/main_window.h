#pragma once
// The kiosk's full-screen main window: paints the panels and pictures, hosts the conferencing
// control and turns window messages into calls of the core. Its pictures and their decoding
// thread are in kiosk/picture_slots.h, its self-closing error box in base/timed_box.h, what it
// shows a screen reader in accessibility/accessible_window.h.
#include <windows.h>

#include <vector>

#include "accessibility/accessible_window.h"
#include "system/app_exit.h"
#include "kiosk/kiosk.h"
#include "control/parlex_control.h"
#include "kiosk/picture_slots.h"
#include "pin/pin_crypto.h"
#include "system/pictures.h"
#include "system/windows_session.h"
#include "base/window.h"
#include "base/worker_thread.h"

namespace kiosk::win {

// The window reports what happened to the core it is attached to; the composition root
// (app/kiosk_app.*) owns both and attaches them before Create.
// Window timer identifiers of the core's timers (IKioskTimers): the core's number plus the base.
inline constexpr UINT_PTR kCoreTimerBase = 0x4B00;
inline constexpr UINT_PTR kCoreTimerCount = 16;

class MainWindow final : public Window<MainWindow>, public IKioskView, public IConfiguratorPort, private IReaderSite,
                         public IPinPromptPort {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;

    void Attach(KioskMain& kiosk) { kiosk_ = &kiosk; }
    // The process's way out, used by Terminate and by closing the window.
    void AttachProcess(kiosk::IProcess& process) { process_ = &process; }

    // Creates the (hidden) window, loads settings and the configured pictures, and starts
    // decoding the built-in pictures of the first frame on another thread.
    void Create();
    // Covers the screen, lays the window out, shows the first state and paints the first frame.
    void Show();
    // Hosts the conferencing control in its place; a control that cannot be hosted is reported
    // like the other start-up errors, once the kiosk runs.
    void HostControl();
    // Renders what the paints after the first frame copy from, ahead of them; the last step of
    // the start.
    void PrepareRepaints();
    // Destroys the control and the window (the core is told the control is gone).
    void Destroy();
    // Keyboard shortcuts of the window; true when the message was consumed.
    bool PreTranslateMessage(const MSG& msg);

    // Where each part of the window lies, in client coordinates (the window covers the screen).
    const WindowGeometry& Geometry() const { return geometry_; }

    // IKioskView
    void ShowStatePictures(StatusPicture status, ButtonPicture button) override;
    void ShowReaderScreen(const ReaderScreen& screen) override;
    void ScreenSize(int& width, int& height) override;
    bool FileExists(const std::wstring& path) override;
    void SetMarkup(const TMarkupData& markup) override;
    void LoadPicture(PictureSlot slot, const std::wstring& path, const Rect& box) override;
    void ShowError(const std::wstring& message, int closeAfterSeconds) override;
    void RestoreApplication() override;
    std::uint16_t DisplayLanguage() override;
    void SetLanguage(int language) override;
    void Terminate() override;

    // IConfiguratorPort: the configurator, owned by this window while it is open.
    bool ShowConfigurator(Configurator& model) override;
    // IPinPromptPort: the PIN prompt before it (pin/pin_window.h).
    bool AskPin(PinPrompt& prompt) override;

private:
    friend class Window<MainWindow>;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // Errors of the main window go to the application's handler (logged, then an error box).
    void OnError(const std::wstring& message) noexcept;
    KioskMain& Core();
    void SetFullScreen(bool value);
    void Layout();
    void Paint(HDC dc, const RECT& area);
    // The parts that never change while the window has its size, between the bars: background,
    // logo, the black video and button areas, the content column's status holders. Kept as
    // pieces around the hosted control, which covers its own rectangle.
    void RenderStatic(int width, int height);
    // What the buffer covers at this size; sets staticHole_.
    RECT StaticArea(int width, int height);
    void DrawStatic(HDC dc);
    // The header and footer bars with the title and the footer text.
    void DrawBars(HDC dc);
    RECT StatusRect(StatusPicture status);
    // A key press that may stand for a touch of the call button; true when it did.
    bool PressCallButtonByKey(const MSG& msg);

    // IReaderSite: what the accessible object asks.
    const ReaderScreen& ReaderScreenNow() const override { return readerScreen_; }
    RECT ReaderChildRect(ReaderChild child) const override;
    void ReaderPress() override;

    HINSTANCE instance_;
    KioskMain* kiosk_ = nullptr;
    kiosk::IProcess* process_ = nullptr;
    HostedParlexControl control_;
    SessionNotifications sessionNotifications_;
    BcryptPinCrypto pinCrypto_;
    std::unique_ptr<WorkerThread> pinCheckLeft_; // uses pinCrypto_: declared after it, so joined first

    TMarkupData markup_{}; // the core's layout for the screen (SetMarkup)
    WindowGeometry geometry_{};
    PictureSlots pictures_; // its decoding thread is joined in Destroy
    // The static parts at the window's size, rendered at the end of the start (the first frame
    // is drawn straight onto the window); every later paint copies what was invalidated from them
    // and draws the state pictures over them.
    struct StaticPiece {
        RECT rect;
        UniqueGdiObject bitmap; // 24-bit DIB section of the rectangle's size
    };
    std::vector<StaticPiece> staticPieces_;
    RECT staticHole_{}; // the control's rectangle, left out of the pieces
    SIZE staticSize_{0, 0};
    bool firstFrameDrawn_ = false;
    StatusPicture shownStatus_ = StatusPicture::Grey;
    bool buttonShown_ = false;
    ButtonPicture shownButton_ = ButtonPicture::Connecting;
    bool pressedOnButton_ = false;
    UniqueGdiObject headerFont_;
    UniqueGdiObject footerFont_;
    // What a screen reader is told (ShowReaderScreen), and the object that tells it, made when a
    // reader first asks and disconnected when the window is destroyed.
    ReaderScreen readerScreen_ = ReaderScreenFor(CallFace::Connecting, ConnectionFace::NotConnected);
    ComPtr<AccessibleWindow> accessible_;
};

} // namespace kiosk::win
