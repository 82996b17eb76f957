#pragma once
// The conferencing control bound to the kiosk: every method a late-bound call by name.
#include <windows.h>

#include <memory>
#include <string>

#include "axhost.h"
#include "control.h"
#include "dispatch.h"

namespace kiosk::win {

class ParlexControl : public kiosk::IConferencingControl {
public:
    explicit ParlexControl(ComPtr<IDispatch> control) : caller_(std::move(control)) {}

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

    // Hosts the control (kiosk::kControlClsid) at `rect` in `parent` and connects its events
    // (kiosk::kControlEventsIid) to `onEvent`. Throws KioskError; nothing stays after a failure.
    void Create(HWND parent, const RECT& rect, EventSink::Callback onEvent);
    // Disconnects the events, then closes the control. Safe to call more than once.
    void Destroy() noexcept;

    bool Created() const { return control_ != nullptr; }
    ParlexControl& Control() { return *control_; }
    AxHost& Host() { return host_; }

private:
    AxHost host_;
    ComPtr<EventSink> sink_;
    std::unique_ptr<ParlexControl> control_;
};

} // namespace kiosk::win
