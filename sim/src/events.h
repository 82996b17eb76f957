#pragma once
// The control's events as the service produces them: dispatch id and arguments in documented
// order (the COM layer reverses them for IDispatch::Invoke).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kiosk::sim {

// VT_I4, VT_UI8, VT_BOOL or VT_BSTR.
using EventArg = std::variant<std::int32_t, std::uint64_t, bool, std::wstring>;

struct SimEvent {
    int dispid = 0;
    std::vector<EventArg> args;
    bool operator==(const SimEvent&) const = default;
};

namespace ev {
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
} // namespace ev

struct EventInfo {
    int dispid;
    const wchar_t* name;
};

inline constexpr EventInfo kEvents[] = {
    {ev::OnXAfterStart, L"OnXAfterStart"},
    {ev::OnXChangeState, L"OnXChangeState"},
    {ev::OnXStartFail, L"OnXStartFail"},
    {ev::OnAbookUpdate, L"OnAbookUpdate"},
    {ev::OnConferenceCreated, L"OnConferenceCreated"},
    {ev::OnConferenceDeleted, L"OnConferenceDeleted"},
    {ev::OnHardwareChanged, L"OnHardwareChanged"},
    {ev::OnDetailInfo, L"OnDetailInfo"},
    {ev::OnInviteReceived, L"OnInviteReceived"},
    {ev::OnIncomingRequestToPodiumAnswered, L"OnIncomingRequestToPodiumAnswered"},
    {ev::OnLogin, L"OnLogin"},
    {ev::OnLogout, L"OnLogout"},
    {ev::OnRecordRequest, L"OnRecordRequest"},
    {ev::OnRejectReceived, L"OnRejectReceived"},
    {ev::OnServerConnected, L"OnServerConnected"},
    {ev::OnServerDisconnected, L"OnServerDisconnected"},
    {ev::OnUpdateParticipantList, L"OnUpdateParticipantList"},
    {ev::OnXError, L"OnXError"},
    {ev::OnXLogin, L"OnXLogin"},
    {ev::OnXLoginError, L"OnXLoginError"},
    {ev::OnXFileSendError, L"OnXFileSendError"},
    {ev::OnIncomingChatMessage, L"OnIncomingChatMessage"},
    {ev::OnIncomingGroupChatMessage, L"OnIncomingGroupChatMessage"},
};

// Name of a known event; "Event<dispid>" for any other.
std::wstring EventName(int dispid);
// Dispatch id of a known event name (any letter case); 0 when unknown.
int EventDispid(std::wstring_view name);

// The service states reported by OnXChangeState.
namespace state {
inline constexpr int None = 0;
inline constexpr int Connect = 1;
inline constexpr int Login = 2;
inline constexpr int Normal = 3;
inline constexpr int Wait = 4;
inline constexpr int Conference = 5;
inline constexpr int Close = 6;
} // namespace state

std::wstring StateName(int state);

} // namespace kiosk::sim
