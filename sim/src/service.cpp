/*
 * Simulates a calling service as a state machine fed by a queue ordered by due time. Method calls
 * and inbox items change the state at once or queue events and delayed actions; RunDue later hands
 * due events to the host's callback and runs due actions. Nothing is raised from within the other
 * methods. Each state change cancels the actions scheduled before it, which is how a hang-up or a
 * new login stops the earlier outcome. The usual order is ConnectToServer, Login, then Call or
 * Accept, and a refused call leaves its reason in note_.
 */
#include "service.h"

#include <nlohmann/json.hpp>

#include "base/kiosk_error.h"
#include "util.h"

namespace kiosk::sim {

using nlohmann::json;

// Never fails: an id outside kEvents, which ApplyInbox lets through by number, gets a made-up name
// built from the number.
std::wstring EventName(int dispid) {
    for (const auto& e : kEvents)
        if (e.dispid == dispid) return e.name;
    return L"Event" + std::to_wstring(dispid);
}

// Ignores case. Zero means unknown, which works because ApplyInbox accepts only positive ids.
int EventDispid(std::wstring_view name) {
    for (const auto& e : kEvents)
        if (EqualsNoCase(e.name, name)) return e.dispid;
    return 0;
}

// The array is indexed by state value, so its order must follow the state constants. The range
// check matters because the setState command can set any whole number.
std::wstring StateName(int s) {
    static const wchar_t* const names[] = {L"None", L"Connect", L"Login", L"Normal",
                                           L"Wait", L"Conference", L"Close"};
    return s >= 0 && s <= state::Close ? names[s] : L"Unknown";
}

// server_ is read from the member, since the parameter has been moved from by then. Members
// initialise in declaration order, so scenario_ must be declared before server_.
SimService::SimService(Scenario scenario, Clock clock)
    : scenario_(std::move(scenario)), clock_(std::move(clock)), server_(scenario_.server) {}

// The key is the due time plus a running number, so events due at the same moment keep their
// posting order. A delay of 0 still waits for RunDue. Unlike scheduled actions, a posted event
// survives later state changes.
void SimService::Post(std::uint32_t delay, SimEvent event) {
    queue_.emplace(std::pair{clock_() + delay, sequence_++}, Step{std::move(event), {}});
}

// Remembers the state serial and does nothing if it has changed by the time the action is due.
// Callers that also change state must therefore call SetState first; the other way round, the
// action would cancel itself. A cancelled action stays queued until its time comes.
void SimService::Schedule(std::uint32_t delay, std::function<void()> action) {
    const std::uint64_t serial = stateSerial_;
    queue_.emplace(std::pair{clock_() + delay, sequence_++},
                   Step{std::nullopt, [this, serial, action = std::move(action)] {
                            if (serial == stateSerial_) action();
                        }});
}

// Raises the serial even when the state stays the same, so pending actions are dropped then too.
// The change event goes behind those already posted for this moment.
void SimService::SetState(int newState) {
    const int previous = state_;
    state_ = newState;
    ++stateSerial_;
    Post(0, {ev::OnXChangeState, {previous, newState}});
}

// The clock and the front of the queue are read anew on each pass, so steps that become due while
// others run, such as zero-delay events posted by an action, are handled in the same call.
void SimService::RunDue(const Raise& raise) {
    while (!queue_.empty() && queue_.begin()->first.first <= clock_()) {
        // The step leaves the queue before it runs, because a handler may call back into the
        // service and alter the queue or run it again; left in place, the step could run twice.
        Step step = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        if (step.event) {
            if (step.event->dispid == ev::OnInviteReceived && !step.event->args.empty()) {
                // The invitation is pending from the moment the host hears of it.
                if (const auto* payload = std::get_if<std::wstring>(&step.event->args[0])) {
                    // Parses without exceptions. A payload that is not JSON or has no string
                    // peerId leaves pendingInvite_ as it was, and the event is still raised.
                    // Setting it before the raise lets the host call Accept from inside its
                    // handler.
                    const json details = json::parse(ToUtf8(*payload), nullptr, false);
                    if (details.is_object() && details.contains("peerId") &&
                        details["peerId"].is_string())
                        pendingInvite_ = FromUtf8(details["peerId"].get<std::string>());
                }
            }
            raise(*step.event);
        } else {
            step.action();
        }
    }
}

// The time may already have passed, and it may belong to a cancelled action, so waking up for it
// does not guarantee an event.
std::optional<std::uint64_t> SimService::NextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
}

// The start event needs both a listening sink and activation, in either order; whichever comes
// second triggers it. started_ keeps it to a single start.
void SimService::SinkAdvised() {
    advised_ = true;
    if (activated_ && !started_) {
        started_ = true;
        Post(scenario_.timings.startDelay, {scenario_.startFail ? ev::OnXStartFail : ev::OnXAfterStart, {}});
    }
}

void SimService::Activated() {
    activated_ = true;
    if (scenario_.reentrant && !started_) {
        // A control that starts when it is activated, whether anybody listens yet or not.
        started_ = true;
        Post(scenario_.timings.startDelay, {scenario_.startFail ? ev::OnXStartFail : ev::OnXAfterStart, {}});
    } else if (advised_) {
        // Reuses the check in SinkAdvised, which does nothing if the start has already been
        // queued.
        SinkAdvised();
    }
}

// Gives an id its full form, dropping a port from the server: "op1" on "host:5000" becomes
// "op1@host". An id that has an @ is returned unchanged. The result depends on server_, so a bare
// name follows the connected server.
std::wstring SimService::Qualify(const std::wstring& id) const {
    if (id.find(L'@') != std::wstring::npos) return id;
    std::wstring host = server_.substr(0, server_.find(L':'));
    return id + L"@" + host;
}

// Both sides are qualified, so a bare name and its full id match, ignoring case. The pointer goes
// into scenario_.contacts and is invalid once that vector grows.
const Contact* SimService::FindContact(const std::wstring& id) const {
    const std::wstring wanted = Qualify(id);
    for (const auto& c : scenario_.contacts)
        if (EqualsNoCase(Qualify(c.peerId), wanted)) return &c;
    return nullptr;
}

std::wstring SimService::PeerJson(const char* eventName, const std::wstring& peerId,
                                  const char* extraName, const std::wstring& extra) const {
    json j = {{"event", eventName}, {"peerId", ToUtf8(peerId)}};
    if (extraName) j[extraName] = ToUtf8(extra);
    return FromUtf8(j.dump());
}

std::wstring SimService::AbookJson() const {
    json list = json::array();
    for (const auto& c : scenario_.contacts)
        list.push_back({{"peerId", ToUtf8(Qualify(c.peerId))},
                        {"peerDn", ToUtf8(c.peerDn)},
                        {"status", c.status}});
    return FromUtf8(json{{"event", "onAbookUpdate"}, {"abook", list}}.dump());
}

// An empty name means the scenario's server. While not in state None, another server is refused
// with a note, and the same server is only confirmed again.
void SimService::ConnectToServer(const std::wstring& server) {
    const std::wstring wanted = server.empty() ? scenario_.server : server;
    if (state_ != state::None) {
        if (!EqualsNoCase(wanted, server_)) {
            note_ = L"already connected to " + server_;
            return;
        }
        // Connected already: confirm again without a state change.
        Post(scenario_.timings.connectDelay,
             {ev::OnServerConnected, {FromUtf8(json{{"server", ToUtf8(server_)}}.dump())}});
        return;
    }
    server_ = wanted;
    SetState(state::Connect);
    // Success leaves the state at Connect, from which Login moves on. Failure posts the error
    // ahead of the change back to None.
    Schedule(scenario_.timings.connectDelay, [this] {
        if (scenario_.unreachable) {
            Post(0, {ev::OnXError, {1, L"Server " + server_ + L" is unreachable"}});
            SetState(state::None);
        } else {
            Post(0, {ev::OnServerConnected, {FromUtf8(json{{"server", ToUtf8(server_)}}.dump())}});
        }
    });
}

// User names compare in full form without regard to case, passwords exactly. The first account
// with a matching name decides; later duplicates are not tried.
bool SimService::CredentialsMatch(const std::wstring& user, const std::wstring& password) const {
    const std::wstring id = Qualify(user);
    for (const auto& a : scenario_.accounts)
        if (EqualsNoCase(Qualify(a.user), id)) return a.password == password;
    return false;
}

// Allowed from Connect, Login and Normal. A second Login replaces one still running, because
// SetState cancels its scheduled result.
void SimService::Login(const std::wstring& user, const std::wstring& password) {
    if (state_ == state::None) {
        note_ = L"not connected";
        Post(scenario_.timings.reactionDelay, {ev::OnXError, {2, L"Not connected to a server"}});
        return;
    }
    if (state_ > state::Normal) {
        note_ = L"busy in a call";
        return;
    }
    account_.clear();
    SetState(state::Login);
    const std::wstring id = Qualify(user);
    // Decided now and carried into the action, so the password need not be kept for the delay.
    const bool ok = CredentialsMatch(user, password);
    Schedule(scenario_.timings.loginDelay, [this, id, ok] {
        if (ok) {
            account_ = id;
            std::wstring displayName = id;
            for (const auto& a : scenario_.accounts)
                if (EqualsNoCase(Qualify(a.user), id)) displayName = a.displayName;
            Post(0, {ev::OnLogin, {FromUtf8(json{{"event", "onLogin"},
                                                 {"peerId", ToUtf8(id)},
                                                 {"peerDn", ToUtf8(displayName)},
                                                 {"server", ToUtf8(server_)}}
                                                .dump())}});
            SetState(state::Normal);
        } else {
            Post(0, {ev::OnXLoginError, {3}});
            // Back to Connect, not None, so the host can try again without reconnecting.
            SetState(state::Connect);
        }
    });
}

// An unknown peer still gets an answer, with known false, status 0 and the id as passed for its
// name. The text is built now, so a status change during the delay does not show in it.
void SimService::GetContactDetails(const std::wstring& peerId) {
    if (state_ < state::Normal) {
        note_ = L"not logged in";
        return;
    }
    json j = {{"event", "onDetailInfo"}, {"peerId", ToUtf8(Qualify(peerId))}};
    if (const Contact* c = FindContact(peerId)) {
        j["peerDn"] = ToUtf8(c->peerDn);
        j["status"] = c->status;
        j["known"] = true;
    } else {
        j["peerDn"] = ToUtf8(peerId);
        j["status"] = 0;
        j["known"] = false;
    }
    Post(scenario_.timings.reactionDelay, {ev::OnDetailInfo, {FromUtf8(j.dump())}});
}

void SimService::GetAbook() {
    if (state_ < state::Normal) {
        note_ = L"not logged in";
        return;
    }
    Post(scenario_.timings.reactionDelay, {ev::OnAbookUpdate, {AbookJson()}});
}

// The payload needs peer_, so it is built before peer_ is cleared. The host hears the reason
// before the change to Normal.
void SimService::Reject(const std::wstring& reason) {
    Post(0, {ev::OnRejectReceived, {PeerJson("onRejectReceived", peer_, "reason", reason)}});
    peer_.clear();
    SetState(state::Normal);
}

// Shared by answered calls, accepted invitations and the answer command. Ids count up over the
// life of the service: "conf-1", "conf-2". SetState also cancels whatever outcome was still
// scheduled for a waiting call.
void SimService::EnterConference(const std::wstring& peer) {
    peer_ = peer;
    conferenceId_ = L"conf-" + std::to_wstring(++conferenceCount_);
    Post(0, {ev::OnConferenceCreated,
             {PeerJson("onConferenceCreated", peer_, "conferenceId", conferenceId_)}});
    SetState(state::Conference);
}

// Leaves state_ alone; callers set the next state afterwards, so the deletion event comes before
// the state change.
void SimService::LeaveConference() {
    Post(0, {ev::OnConferenceDeleted,
             {PeerJson("onConferenceDeleted", peer_, "conferenceId", conferenceId_)}});
    peer_.clear();
    conferenceId_.clear();
}

void SimService::Call(const std::wstring& peerId) {
    if (state_ != state::Normal) {
        note_ = L"not idle (state " + StateName(state_) + L")";
        return;
    }
    peer_ = Qualify(peerId);
    // Comes before the scheduling below, which would otherwise be cancelled by it. From here one
    // outcome is scheduled: unknown and offline peers are rejected after rejectDelay, the others
    // answer or ring out.
    SetState(state::Wait);
    const Contact* contact = FindContact(peerId);
    const Timings& t = scenario_.timings;
    if (!contact)
        Schedule(t.rejectDelay, [this] { Reject(L"unknown"); });
    else if (contact->status == 0)
        Schedule(t.rejectDelay, [this] { Reject(L"offline"); });
    else if (contact->answers)
        Schedule(contact->answerDelay.value_or(t.answerDelay), [this] { EnterConference(peer_); });
    else
        Schedule(t.ringTimeout, [this] { Reject(L"noAnswer"); });
}

// While waiting, the state change alone cancels the pending answer or rejection, so the host gets
// no reject event for a call it ended itself.
void SimService::HangUp() {
    if (state_ == state::Wait) {
        peer_.clear();
        SetState(state::Normal);
    } else if (state_ == state::Conference) {
        LeaveConference();
        SetState(state::Normal);
    } else {
        note_ = L"no call";
    }
}

// The invitation is used up only when accepted; a refusal for not being idle leaves it pending for
// another try.
void SimService::Accept() {
    if (!pendingInvite_ || state_ != state::Normal) {
        note_ = pendingInvite_ ? L"not idle" : L"no pending invitation";
        return;
    }
    const std::wstring inviter = Qualify(*pendingInvite_);
    pendingInvite_.reset();
    // The state stays Normal until the conference begins, so a state change during the delay, such
    // as a Call, drops the acceptance.
    Schedule(scenario_.timings.reactionDelay, [this, inviter] { EnterConference(inviter); });
}

// The message text is ignored. The result is returned directly and no event is queued.
std::wstring SimService::SendChatMessage(const std::wstring& peerId, const std::wstring&) {
    if (state_ < state::Normal) {
        note_ = L"not logged in";
        return L"{\"result\": false}";
    }
    return FromUtf8(json{{"result", true}, {"peerId", ToUtf8(Qualify(peerId))}}.dump());
}

const DeviceList& SimService::Devices(Device device) const {
    switch (device) {
    case Device::Camera: return scenario_.cameras;
    case Device::Microphone: return scenario_.microphones;
    default: return scenario_.speakers;
    }
}

// Casting const away is allowed because this overload runs only on a non-const object, whose lists
// are not const either.
DeviceList& SimService::Devices(Device device) {
    return const_cast<DeviceList&>(std::as_const(*this).Devices(device));
}

std::wstring SimService::DeviceListText(Device device) const {
    std::wstring text;
    for (const auto& name : Devices(device).names) {
        if (!text.empty()) text += L"\r\n";
        text += name;
    }
    return text;
}

// An empty name clears the selection. A match ignores case but stores the listed spelling; an
// unknown name throws and keeps the earlier selection.
void SimService::SelectDevice(Device device, const std::wstring& name) {
    DeviceList& list = Devices(device);
    if (name.empty()) {
        list.selected.clear();
        return;
    }
    for (const auto& listed : list.names) {
        if (EqualsNoCase(listed, name)) {
            list.selected = listed;
            return;
        }
    }
    // Indexed by the enum value, so the order must match Device.
    static const wchar_t* const kinds[] = {L"camera", L"microphone", L"speaker"};
    throw KioskError(L"Unknown " + std::wstring(kinds[static_cast<int>(device)]) + L": " + name);
}

namespace {

[[noreturn]] void Malformed(const std::string& why) {
    throw KioskError(L"Inbox item: " + FromUtf8(why));
}

void OnlyKeys(const json& item, std::initializer_list<const char*> known) {
    for (const auto& member : item.items()) {
        bool found = false;
        for (const char* name : known) found = found || member.key() == name;
        if (!found) Malformed("unknown field \"" + member.key() + "\"");
    }
}

// The fourth argument of a chat event is a time and becomes 64-bit; other whole numbers must fit
// 32 bits. So 3000000000 is accepted there and refused elsewhere, being above 2147483647. Objects
// and arrays travel as JSON text.
EventArg ToArg(const json& value, int dispid, size_t index) {
    const bool chatTime =
        (dispid == ev::OnIncomingChatMessage || dispid == ev::OnIncomingGroupChatMessage) &&
        index == 3;
    if (value.is_string()) return FromUtf8(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_object() || value.is_array()) return FromUtf8(value.dump());
    if (chatTime && value.is_number_unsigned()) return value.get<std::uint64_t>();
    // The parser stores non-negative whole numbers as unsigned, so only negative ones get this
    // far.
    if (chatTime && value.is_number_integer()) Malformed("the chat time must not be negative");
    if (value.is_number_integer()) {
        const long long n = value.get<long long>();
        if (n < INT32_MIN || n > INT32_MAX) Malformed("number out of the 32-bit range");
        return static_cast<std::int32_t>(n);
    }
    Malformed("arguments must be strings, whole numbers, booleans or JSON objects");
}

} // namespace

// The event is queued only after the whole item has been checked, so a malformed one queues
// nothing. Commands act at once, whereas events wait for RunDue.
void SimService::ApplyInbox(const std::string& utf8Json) {
    const json item = json::parse(utf8Json, nullptr, false);
    if (item.is_discarded()) Malformed("not valid JSON");
    if (!item.is_object()) Malformed("must be a JSON object");
    const int kinds = int(item.contains("event")) + int(item.contains("dispid")) +
                      int(item.contains("command"));
    if (kinds != 1) Malformed("give exactly one of \"event\", \"dispid\", \"command\"");
    if (item.contains("command")) {
        Command(item);
        return;
    }
    OnlyKeys(item, {"event", "dispid", "args"});
    int dispid = 0;
    if (item.contains("event")) {
        if (!item["event"].is_string()) Malformed("\"event\" must be an event name");
        dispid = EventDispid(FromUtf8(item["event"].get<std::string>()));
        if (dispid == 0) Malformed("unknown event " + item["event"].get<std::string>());
    } else {
        // The number is not looked up in kEvents, so events without a known name can be raised as
        // well.
        if (!item["dispid"].is_number_integer() || item["dispid"].get<long long>() <= 0 ||
            item["dispid"].get<long long>() > INT32_MAX)
            Malformed("\"dispid\" must be a positive whole number");
        dispid = item["dispid"].get<int>();
    }
    SimEvent event{dispid, {}};
    if (item.contains("args")) {
        if (!item["args"].is_array()) Malformed("\"args\" must be an array");
        for (size_t i = 0; i < item["args"].size(); ++i)
            event.args.push_back(ToArg(item["args"][i], dispid, i));
    }
    // An injected event does not move the state machine: a state-change event sent this way leaves
    // state_ untouched. An invitation is the exception, as RunDue records its peerId.
    Post(0, std::move(event));
}

void SimService::Command(const json& item) {
    if (!item["command"].is_string()) Malformed("\"command\" must be a name");
    const std::string name = item["command"].get<std::string>();
    if (name == "setState") {
        OnlyKeys(item, {"command", "state"});
        if (!item.contains("state") || !item["state"].is_number_integer())
            Malformed("setState needs a whole number \"state\"");
        // Any whole number is taken. Pending actions are cancelled, but peer_ and account_ keep
        // their values.
        SetState(item["state"].get<int>());
    } else if (name == "setStatus") {
        OnlyKeys(item, {"command", "peerId", "status"});
        if (!item.contains("peerId") || !item["peerId"].is_string() || !item.contains("status") ||
            !item["status"].is_number_integer())
            Malformed("setStatus needs \"peerId\" and a whole number \"status\"");
        const std::wstring peer = FromUtf8(item["peerId"].get<std::string>());
        const int status = item["status"].get<int>();
        // Writing through the pointer is allowed because the contacts belong to this non-const
        // object. An unknown peer is added as one that answers, with its id as its display name.
        if (const Contact* c = FindContact(peer))
            const_cast<Contact*>(c)->status = status;
        else
            scenario_.contacts.push_back({peer, peer, status, true, std::nullopt});
        Post(0, {ev::OnAbookUpdate, {AbookJson()}});
    } else if (name == "disconnect") {
        OnlyKeys(item, {"command"});
        // The conference ends first, so the host sees it deleted before it hears of the
        // disconnection.
        if (state_ == state::Conference) LeaveConference();
        Post(0, {ev::OnServerDisconnected, {FromUtf8(json{{"server", ToUtf8(server_)}}.dump())}});
        account_.clear();
        peer_.clear();
        pendingInvite_.reset();
        // The check avoids a change event from None to None. Otherwise the change also cancels a
        // pending connect, login or call.
        if (state_ != state::None) SetState(state::None);
    } else if (name == "remoteHangUp") {
        OnlyKeys(item, {"command"});
        // Ends a conference, or turns a waiting call into a rejection; in other states it does
        // nothing.
        if (state_ == state::Conference) {
            LeaveConference();
            SetState(state::Normal);
        } else if (state_ == state::Wait) {
            Reject(L"rejected");
        }
    } else if (name == "answer") {
        OnlyKeys(item, {"command"});
        // Answers at once, even for a contact that is offline or would never pick up.
        if (state_ == state::Wait) EnterConference(peer_);
    } else {
        Malformed("unknown command " + name);
    }
}

} // namespace kiosk::sim
