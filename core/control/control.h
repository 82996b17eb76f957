/*
 * Sets the boundary between the kiosk and the control: calls go out through an abstract interface,
 * and events come back as a number with arguments held in EventArg. Code written against the
 * interface, such as the hardware dialog's model, needs no COM types. The constants below it are
 * the numbers and identifiers that tie this boundary to the real control.
 */
#pragma once
// What the kiosk asks of the hosted conferencing control. Every method may throw KioskError.
#include <cstdint>
#include <string>
#include <variant>

namespace kiosk {

// One argument of a control event, as the event sink converts it: integers of every width as
// 64-bit, texts as wide strings.
using EventArg = std::variant<std::int64_t, std::wstring>;

// The device code takes this as a plain pointer that may be null and tests it before the first
// call; it never deletes it.
class IConferencingControl {
public:
    virtual ~IConferencingControl() = default;
    virtual void connectToServer(const std::wstring& server) = 0;
    virtual void login(const std::wstring& login, const std::wstring& password) = 0;
    virtual void getContactDetails(const std::wstring& peerId) = 0;
    virtual void getAbook() = 0;
    virtual void call(const std::wstring& peerId) = 0;
    virtual void hangUp() = 0;
    virtual void accept() = 0;
    virtual void acceptPodiumInvite() = 0;
    virtual void allowRecord() = 0;
    virtual void setSettings(const std::wstring& settingsInJson) = 0;
    virtual std::wstring sendMessage(const std::wstring& peerId, const std::wstring& message) = 0;
    // Each list arrives as a single text with one device a line; SplitDeviceLines turns it into
    // entries.
    virtual std::wstring XGetCameraList() = 0;
    virtual std::wstring XGetSpeakerList() = 0;
    virtual std::wstring XGetMicList() = 0;
    // Deselecting is a call of its own, made when "None" is chosen in the hardware dialog, so no
    // name is passed.
    virtual void XDeselectCamera() = 0;
    virtual void XDeselectSpeaker() = 0;
    virtual void XDeselectMic() = 0;
    virtual std::wstring GetCamera() = 0;
    virtual void SetCamera(const std::wstring& name) = 0;
    virtual std::wstring GetMicrophone() = 0;
    virtual void SetMicrophone(const std::wstring& name) = 0;
    virtual std::wstring GetSpeaker() = 0;
    virtual void SetSpeaker(const std::wstring& name) = 0;
};

// Event dispatch identifiers of the control's event interface.
namespace event_id {
// These numbers belong to the control's interface, gaps included, so they cannot be renumbered
// here: an event is recognised by its number alone.
inline constexpr int OnXAfterStart = 2;
inline constexpr int OnXChangeState = 3;
inline constexpr int OnXStartFail = 5;
inline constexpr int OnAbookUpdate = 6;
inline constexpr int OnConferenceCreated = 10;
inline constexpr int OnConferenceDeleted = 11;
inline constexpr int OnHardwareChanged = 15;
inline constexpr int OnDetailInfo = 16;
inline constexpr int OnInviteReceived = 18;
inline constexpr int OnIncomingRequestToPodiumAnswered = 19;
inline constexpr int OnLogin = 22;
inline constexpr int OnLogout = 23;
inline constexpr int OnRecordRequest = 25;
inline constexpr int OnRejectReceived = 27;
inline constexpr int OnServerConnected = 33;
inline constexpr int OnServerDisconnected = 34;
inline constexpr int OnUpdateParticipantList = 43;
inline constexpr int OnXError = 53;
inline constexpr int OnXLogin = 54;
inline constexpr int OnXLoginError = 55;
inline constexpr int OnXFileSendError = 58;
inline constexpr int OnIncomingChatMessage = 83;
inline constexpr int OnIncomingGroupChatMessage = 84;
} // namespace event_id

// Property dispatch identifiers.
namespace property_id {
// Kept apart from the event numbers because the two ranges overlap: 6 is Camera here but
// OnAbookUpdate among the events, and 11 is Speaker here but OnConferenceDeleted there.
inline constexpr int Camera = 6;
inline constexpr int Microphone = 10;
inline constexpr int Speaker = 11;
} // namespace property_id

// Class, interface and event interface in the braced text form of a GUID; COM calls that take a
// binary GUID need them converted first.
inline constexpr wchar_t kControlClsid[] = L"{27EF4BA2-4500-4839-B88A-F2F4744FE56A}";
inline constexpr wchar_t kControlIid[] = L"{0C10C07D-A35F-495A-BC37-7EF9FD4D6E66}";
inline constexpr wchar_t kControlEventsIid[] = L"{0018D12A-35E1-4811-85DC-197D54EB3291}";

} // namespace kiosk
