/*
 * Forwards each of the control's methods as one late-bound call and runs the life of the hosted
 * control. Methods go out by name, while the camera, microphone and speaker properties go by fixed
 * DISPID; results come back as text. Creation does its wiring inside the host's callback: first
 * the methods are bound, then the sink is made and connected. Destruction unbinds, silences and
 * disconnects the sink, and only then closes the host.
 */
#include "control/parlex_control.h"

namespace kiosk::win {

void ParlexControl::connectToServer(const std::wstring& server) { caller_.Invoke(L"connectToServer", {server}); }
void ParlexControl::login(const std::wstring& login, const std::wstring& password) {
    caller_.Invoke(L"login", {login, password});
}
void ParlexControl::getContactDetails(const std::wstring& peerId) { caller_.Invoke(L"getContactDetails", {peerId}); }
void ParlexControl::getAbook() { caller_.Invoke(L"getAbook"); }
void ParlexControl::call(const std::wstring& peerId) { caller_.Invoke(L"call", {peerId}); }
void ParlexControl::hangUp() { caller_.Invoke(L"hangUp"); }
void ParlexControl::accept() { caller_.Invoke(L"accept"); }
void ParlexControl::acceptPodiumInvite() { caller_.Invoke(L"acceptPodiumInvite"); }
void ParlexControl::allowRecord() { caller_.Invoke(L"allowRecord"); }
void ParlexControl::setSettings(const std::wstring& settingsInJson) { caller_.Invoke(L"setSettings", {settingsInJson}); }
std::wstring ParlexControl::sendMessage(const std::wstring& peerId, const std::wstring& message) {
    return caller_.Invoke(L"sendMessage", {peerId, message}).text();
}
std::wstring ParlexControl::XGetCameraList() { return caller_.Invoke(L"XGetCameraList").text(); }
std::wstring ParlexControl::XGetSpeakerList() { return caller_.Invoke(L"XGetSpeakerList").text(); }
std::wstring ParlexControl::XGetMicList() { return caller_.Invoke(L"XGetMicList").text(); }
void ParlexControl::XDeselectCamera() { caller_.Invoke(L"XDeselectCamera"); }
void ParlexControl::XDeselectSpeaker() { caller_.Invoke(L"XDeselectSpeaker"); }
void ParlexControl::XDeselectMic() { caller_.Invoke(L"XDeselectMic"); }
std::wstring ParlexControl::GetCamera() { return caller_.GetProperty(kiosk::property_id::Camera).text(); }
void ParlexControl::SetCamera(const std::wstring& name) { caller_.PutProperty(kiosk::property_id::Camera, name); }
std::wstring ParlexControl::GetMicrophone() { return caller_.GetProperty(kiosk::property_id::Microphone).text(); }
void ParlexControl::SetMicrophone(const std::wstring& name) {
    caller_.PutProperty(kiosk::property_id::Microphone, name);
}
std::wstring ParlexControl::GetSpeaker() { return caller_.GetProperty(kiosk::property_id::Speaker).text(); }
void ParlexControl::SetSpeaker(const std::wstring& name) { caller_.PutProperty(kiosk::property_id::Speaker, name); }

// ---------------------------------------------------------------------------------------------

void HostedParlexControl::Create(HWND parent, const RECT& rect, EventSink::Callback onEvent) {
    // A control left from an earlier call goes first, so creating twice never leaves two sinks
    // connected.
    Destroy();
    try {
        // The callback captures by reference and moves onEvent away, so it must run at most once,
        // before this call returns.
        host_.Create(parent, ClsidFromText(kiosk::kControlClsid), rect, [&](IUnknown* control) {
            // The methods through the control's own interface, else its default dispatch interface.
            ComPtr<IDispatch> dispatch;
            // Success with a null pointer also leads to the fallback.
            if (FAILED(control->QueryInterface(ClsidFromText(kiosk::kControlIid), dispatch.put_void())) || !dispatch) {
                dispatch.reset();
                control->QueryInterface(IID_IDispatch, dispatch.put_void());
            }
            // Reached when both queries gave nothing; the message ends in "OLE error 80004002".
            if (!dispatch) ThrowOleError(L"The conferencing control has no automation interface", E_NOINTERFACE);
            // Bound before the events are connected, so a handler can already call the control's
            // methods.
            control_.Bind(std::move(dispatch));
            sink_ = EventSink::Create(ClsidFromText(kiosk::kControlEventsIid), std::move(onEvent));
            sink_->Advise(control);
        });
    } catch (...) {
        // Undoes whatever steps were completed, then passes the original error on.
        Destroy();
        throw;
    }
}

void HostedParlexControl::Destroy() noexcept {
    control_.Unbind();
    if (sink_) {
        // Cleared before disconnecting: an event raised meanwhile is dropped, even if the control
        // still holds a reference to the sink.
        sink_->ClearCallback();
        sink_->Unadvise();
        sink_.reset();
    }
    host_.Destroy();
}

} // namespace kiosk::win
