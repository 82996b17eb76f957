#pragma once
// The simulated conferencing service: a small state machine whose reactions are queued with the
// scenario's delays and raised later, in order, by RunDue (called from the control's window
// timer, never from inside a method call).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "events.h"
#include "scenario.h"

namespace kiosk::sim {

enum class Device { Camera, Microphone, Speaker };

class SimService {
public:
    using Clock = std::function<std::uint64_t()>; // milliseconds, monotonic
    using Raise = std::function<void(const SimEvent&)>;

    SimService(Scenario scenario, Clock clock);

    // Start: OnXAfterStart (or OnXStartFail) once the control is in place and a sink listens.
    void SinkAdvised();
    void Activated();

    void ConnectToServer(const std::wstring& server);
    void Login(const std::wstring& user, const std::wstring& password);
    bool CredentialsMatch(const std::wstring& user, const std::wstring& password) const;
    void GetContactDetails(const std::wstring& peerId);
    void GetAbook();
    void Call(const std::wstring& peerId);
    void HangUp();
    void Accept();
    void SetSettings(const std::wstring& settingsJson) { settings_ = settingsJson; }
    std::wstring SendChatMessage(const std::wstring& peerId, const std::wstring& message);

    // Device names, CR LF separated.
    std::wstring DeviceListText(Device device) const;
    const std::wstring& SelectedDevice(Device device) const { return Devices(device).selected; }
    // Selects a listed name (any letter case); the empty name deselects. Throws KioskError for an
    // unlisted name.
    void SelectDevice(Device device, const std::wstring& name);

    // One injected inbox item: an event by name or dispid, or a command. Throws KioskError when
    // the item is malformed; nothing is queued then.
    void ApplyInbox(const std::string& utf8Json);

    // Raises every queued event that is due, in order. `raise` may call back into the service.
    void RunDue(const Raise& raise);
    std::optional<std::uint64_t> NextDue() const;

    int State() const { return state_; }
    const std::wstring& Server() const { return server_; }
    const std::wstring& Account() const { return account_; }
    const std::wstring& Peer() const { return peer_; }
    const std::wstring& Settings() const { return settings_; }
    const Scenario& GetScenario() const { return scenario_; }
    // Why the last call had no effect (empty when it acted); cleared by reading.
    std::wstring TakeNote() { return std::exchange(note_, {}); }
    // A peer id on the current server: a bare name gets "@<server host>".
    std::wstring Qualify(const std::wstring& id) const;

private:
    struct Step {
        std::optional<SimEvent> event;
        std::function<void()> action;
    };

    void Post(std::uint32_t delay, SimEvent event);
    // Runs `action` after `delay` unless the state has changed in the meantime.
    void Schedule(std::uint32_t delay, std::function<void()> action);
    void SetState(int newState);
    const Contact* FindContact(const std::wstring& id) const;
    std::wstring AbookJson() const;
    std::wstring PeerJson(const char* eventName, const std::wstring& peerId,
                          const char* extraName = nullptr, const std::wstring& extra = {}) const;
    void Reject(const std::wstring& reason);
    void EnterConference(const std::wstring& peer);
    void LeaveConference();
    const DeviceList& Devices(Device device) const;
    DeviceList& Devices(Device device);
    void Command(const nlohmann::json& item);

    Scenario scenario_;
    Clock clock_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Step> queue_; // (due, sequence)
    std::uint64_t sequence_ = 0;
    std::uint64_t stateSerial_ = 0;
    int state_ = state::None;
    bool advised_ = false;
    bool activated_ = false;
    bool started_ = false;
    std::wstring server_;
    std::wstring account_;
    std::wstring peer_;
    std::wstring conferenceId_;
    int conferenceCount_ = 0;
    std::optional<std::wstring> pendingInvite_;
    std::wstring settings_;
    std::wstring note_;
};

} // namespace kiosk::sim
