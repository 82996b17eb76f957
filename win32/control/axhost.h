#pragma once
// A container that hosts one windowed ActiveX control in a child window of its own.
// Use on an OLE-initialised single-threaded apartment thread that pumps messages.
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>

#include "base/raii.h"

namespace kiosk::win {

// What the container tells the control through its ambient properties.
struct AxAmbient {
    COLORREF backColor = RGB(0, 0, 0);
    std::wstring displayName = L"VeltraneKiosk";
};

class AxSite;

class AxHost {
public:
    AxHost();
    ~AxHost();
    AxHost(const AxHost&) = delete;
    AxHost& operator=(const AxHost&) = delete;

    // Set before Create.
    void SetAmbient(AxAmbient ambient) { ambient_ = std::move(ambient); }

    // Creates the control (in-process), its site window at `rect` in the parent's client
    // coordinates, and activates it in place. `beforeActivation`, when given, runs with the
    // initialised control just before the activation (to connect its events, which a control may
    // raise during the activation). A control already hosted is destroyed first. Throws
    // KioskError; nothing stays hosted after a failure.
    void Create(HWND parent, const CLSID& clsid, const RECT& rect,
                const std::function<void(IUnknown* control)>& beforeActivation = {});
    // Moves and sizes the site window and the control with it.
    void Move(const RECT& rect);
    void Show(bool visible);
    // Deactivates and closes the control and releases everything. Safe to call more than once.
    void Destroy() noexcept;

    bool Created() const { return static_cast<bool>(control_); }
    // The site's child window, or null.
    HWND Window() const { return window_; }
    ComPtr<IUnknown> Control() const { return control_; }
    // The container site the control talks to, or null.
    ComPtr<IOleClientSite> Site() const;
    template <typename T>
    ComPtr<T> QueryControl() const {
        ComPtr<T> result;
        if (control_) control_.As(result);
        return result;
    }

    // Container sites alive in this process. A site outlives its host only while a control
    // still holds it: Wine's media player never releases its in-place site, so each of its
    // hosts leaves one small detached site behind there.
    static long LiveSites();

private:
    AxAmbient ambient_;
    HWND window_ = nullptr;
    AxSite* site_ = nullptr;
    ComPtr<IUnknown> control_;
    ComPtr<IOleObject> oleObject_;
    ComPtr<IOleInPlaceObject> inPlace_;
};

// Parses "{xxxxxxxx-...}"; throws KioskError for a malformed text.
CLSID ClsidFromText(const std::wstring& text);

} // namespace kiosk::win
