#pragma once
// The conferencing control bound to the kiosk: every method a late-bound call by name.
#include <windows.h>

#include <memory>
#include <string>

#include "control/axhost.h"
#include "control/control.h"
#include "control/dispatch.h"

namespace kiosk::win {

class ParlexControl : public kiosk::IConferencingControl {
public:
    ParlexControl() = default;
    explicit ParlexControl(ComPtr<IDispatch> control) : caller_(std::move(control)) {}
    // Binds the methods to the control's automation interface; Unbind lets it go. Unbound, every
    // method throws KioskError.
    void Bind(ComPtr<IDispatch> control) { caller_ = DispatchCaller(std::move(control)); }
    void Unbind() { caller_ = DispatchCaller(); }

    void connectToServer(const std::wstring& server) override;
    void login(const std::wstring& login, const std::wstring& password) override;
    void getContactDetails(const std::wstring& peerId) override;
    void getAbook() override;
    void call(const std::wstring& peerId) override;
    void hangUp() override;
    void accept() override;
    void acceptPodiumInvite() override;
    void allowRecord() override;
    void setSettings(const std::wstring& settingsInJson) override;
    std::wstring sendMessage(const std::wstring& peerId, const std::wstring& message) override;
    std::wstring XGetCameraList() override;
    std::wstring XGetSpeakerList() override;
    std::wstring XGetMicList() override;
    void XDeselectCamera() override;
    void XDeselectSpeaker() override;
    void XDeselectMic() override;
    std::wstring GetCamera() override;
    void SetCamera(const std::wstring& name) override;
    std::wstring GetMicrophone() override;
    void SetMicrophone(const std::wstring& name) override;
    std::wstring GetSpeaker() override;
    void SetSpeaker(const std::wstring& name) override;

private:
    DispatchCaller caller_;
};

// The conferencing control hosted in a window of the kiosk, with its events connected.
class HostedParlexControl {
public:
    HostedParlexControl() = default;
    ~HostedParlexControl() { Destroy(); }
    HostedParlexControl(const HostedParlexControl&) = delete;
    HostedParlexControl& operator=(const HostedParlexControl&) = delete;

    // Hosts the control (kiosk::kControlClsid) at `rect` in `parent`. Its methods are bound and
    // its events (kiosk::kControlEventsIid) connected to `onEvent` before it is activated in
    // place, so that nothing it raises during the activation is lost. Throws KioskError;
    // nothing stays after a failure.
    void Create(HWND parent, const RECT& rect, EventSink::Callback onEvent);
    // Disconnects the events, then closes the control. Safe to call more than once.
    void Destroy() noexcept;

    bool Created() const { return host_.Created(); }
    // Valid also before Create and after Destroy; unbound then, its methods throw.
    ParlexControl& Control() { return control_; }
    AxHost& Host() { return host_; }

private:
    AxHost host_;
    ComPtr<EventSink> sink_;
    ParlexControl control_;
};

} // namespace kiosk::win
