// KioskMain: the conferencing control's events (the group "Event handlers" of kiosk.h).
#include <limits>

#include "control/devices.h"
#include "base/json_text.h"
#include "kiosk/kiosk.h"
#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

namespace {

// Reads one event argument as a number. The control may deliver a number as an integer or as text,
// so both forms are accepted. A missing argument throws with its position counted from 1, so index
// 0 is reported as parameter 1. The throw ends in HandleControlEvent, which logs it.
std::int64_t IntArg(const std::vector<EventArg>& args, size_t index) {
    if (index >= args.size()) throw KioskError(L"Missing event parameter " + Dec(static_cast<long long>(index) + 1));
    if (auto n = std::get_if<std::int64_t>(&args[index])) return *n;
    const std::wstring& text = std::get<std::wstring>(args[index]);
    try {
        size_t used = 0;
        long long n = std::stoll(text, &used);
        // The whole text must be a number: "12" gives 12, while "12x" stops after two of three
        // characters and is refused. Text that stoll itself rejects, including a number too large
        // for 64 bits, lands in the empty catch and gets the same error.
        if (used == text.size()) return n;
    } catch (...) {
    }
    throw KioskError(L"Invalid event parameter: " + text);
}

// The counterpart of IntArg for text: an integer argument becomes its decimal digits, so a handler
// that only logs or parses text need not care which form arrived.
std::wstring TextArg(const std::vector<EventArg>& args, size_t index) {
    if (index >= args.size()) throw KioskError(L"Missing event parameter " + Dec(static_cast<long long>(index) + 1));
    if (auto n = std::get_if<std::int64_t>(&args[index])) return Dec(*n);
    return std::get<std::wstring>(args[index]);
}

// The control's states are 32-bit; anything else is no state.
int StateArg(std::int64_t value) {
    // Checked before the cast, because narrowing would wrap: 4294967297 would turn into 1 and pass
    // for a real state.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(value);
}

} // namespace

// Arguments are converted while the handler's call is being built, so a missing or malformed one
// is logged and the handler does not run at all. The result says whether the event is bound, not
// whether it succeeded: a handler that threw still gives true.
bool KioskMain::HandleControlEvent(int dispid, const std::vector<EventArg>& a) noexcept {
    namespace ev = event_id;
    try {
        switch (dispid) {
        case ev::OnXAfterStart: ParlexXAfterStart(); return true;
        case ev::OnXStartFail: ParlexXStartFail(); return true;
        case ev::OnXChangeState: ParlexXChangeState(IntArg(a, 0), IntArg(a, 1)); return true;
        case ev::OnServerConnected: ParlexServerConnected(TextArg(a, 0)); return true;
        case ev::OnServerDisconnected: ParlexServerDisconnected(TextArg(a, 0)); return true;
        case ev::OnLogin: ParlexLogin(TextArg(a, 0)); return true;
        case ev::OnLogout: ParlexLogout(TextArg(a, 0)); return true;
        case ev::OnXLogin: ParlexXLogin(); return true;
        case ev::OnXLoginError: ParlexXLoginError(IntArg(a, 0)); return true;
        case ev::OnXError: ParlexXError(IntArg(a, 0), TextArg(a, 1)); return true;
        // The path is the third argument; the second is skipped and not logged.
        case ev::OnXFileSendError: ParlexXFileSendError(IntArg(a, 0), TextArg(a, 2)); return true;
        case ev::OnAbookUpdate: ParlexAbookUpdate(TextArg(a, 0)); return true;
        case ev::OnConferenceCreated: ParlexConferenceCreated(TextArg(a, 0)); return true;
        case ev::OnConferenceDeleted: LogDetails(L"OnConferenceDeleted", TextArg(a, 0)); return true;
        case ev::OnDetailInfo: LogDetails(L"OnDetailInfo", TextArg(a, 0)); return true;
        case ev::OnHardwareChanged: LogDetails(L"OnHardwareChanged", TextArg(a, 0)); return true;
        case ev::OnInviteReceived: ParlexInviteReceived(TextArg(a, 0)); return true;
        case ev::OnIncomingRequestToPodiumAnswered: ParlexIncomingRequestToPodiumAnswered(TextArg(a, 0)); return true;
        case ev::OnRecordRequest: ParlexRecordRequest(TextArg(a, 0)); return true;
        case ev::OnRejectReceived: LogDetails(L"OnRejectReceived", TextArg(a, 0)); return true;
        case ev::OnUpdateParticipantList: LogDetails(L"OnUpdateParticipantList", TextArg(a, 0)); return true;
        case ev::OnIncomingChatMessage:
            ParlexIncomingChatMessage(L"OnIncomingChatMessage: ", TextArg(a, 0), TextArg(a, 1), TextArg(a, 2));
            return true;
        case ev::OnIncomingGroupChatMessage:
            ParlexIncomingChatMessage(L"OnIncomingGroupChatMessage: ", TextArg(a, 0), TextArg(a, 1), TextArg(a, 2));
            return true;
        default: return false;
        }
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e));
    } catch (...) {
        // Without this second catch, an exception not derived from std::exception would leave a
        // noexcept function and end the process.
        ContainEventError(L"Unknown error");
    }
    return true;
}

void KioskMain::ContainEventError(const std::wstring& message) noexcept {
    // An error inside an event handler never goes back into the control: it is logged as the
    // application's error handler logs, without a box, and the kiosk carries on.
    try {
        // Building the line allocates and can itself throw; since this runs inside the handlers'
        // catch blocks, such an error is dropped.
        WriteLog(AppExceptionLine(message));
    } catch (...) {
    }
}

void KioskMain::LogDetails(const std::wstring& eventName, const std::wstring& details) {
    WriteLog(eventName + L": " + details);
}

void KioskMain::ParlexXAfterStart() {
    WriteLog(L"OnXAfterStart: ==============================================");
    // Each step is contained on its own: a failing connection request or device must not keep
    // the configurator gate closed, or a misconfigured kiosk could never be repaired.
    try {
        // A server name alone is enough, and so is a complete pair of user and password, in which
        // case connectToServer gets an empty name. A user without a password and without a server
        // makes no request.
        if (!config_.sServer.empty() || (!config_.sUser.empty() && !config_.sPassword.empty()))
        {
            // Told before the request, so that unattended calling knows of the attempt even when
            // connectToServer throws.
            unattended_.ConnectRequested();
            Control().connectToServer(config_.sServer);
        } else
            WriteLog(L"Empty connect & login info");
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e));
    }
    try {
        // TfrmHardware.ApplySettings: every stored device that can be read and applied is; each
        // one that cannot is logged and keeps the others from nothing.
        std::vector<std::wstring> problems;
        ApplyStoredDevices(deps_.registry, kSettingsKey, control_, problems);
        for (const std::wstring& problem : problems) ContainEventError(problem);
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e));
    }
    // Reached also when connecting or applying devices failed with a std::exception, since both
    // are caught above. An error from here on goes to HandleControlEvent.
    started_ = true;
    unattended_.KioskStarted();
    if (afterMustShowConfigurator_) ShowConfigurator();
}

void KioskMain::ParlexXStartFail() { WriteLog(L"OnXStartFail error; "); }

void KioskMain::ParlexXChangeState(std::int64_t prevState, std::int64_t newState) {
    WriteLog(L"OnXChangeState: prevState=" + Dec(prevState) + L" (" + StateToStr(StateArg(prevState)) +
             L"), newState=" + Dec(newState) + L" (" + StateToStr(StateArg(newState)) + L")");
    // Only the new state drives the kiosk; the previous one is just logged. A value outside the
    // 32-bit range arrives here as -1.
    SetCallState(StateToCallState(StateArg(newState)));
}

void KioskMain::ParlexServerConnected(const std::wstring& details) {
    WriteLog(L"OnServerConnected: " + details);
    unattended_.ServerConnected();
    // Login follows each connection and needs both values. With only a server configured the kiosk
    // connects and stays logged out. The log line names the user but never the password.
    if (!config_.sUser.empty() && !config_.sPassword.empty()) {
        WriteLog(L"Try login: " + config_.sUser);
        Control().login(config_.sUser, config_.sPassword);
    } else {
        WriteLog(L"Empty login info");
    }
}

void KioskMain::ParlexServerDisconnected(const std::wstring& details) {
    LogDetails(L"OnServerDisconnected", details);
    unattended_.ServerDisconnected();
}

void KioskMain::ParlexLogin(const std::wstring& details) {
    WriteLog(L"OnLogin: " + details);
    // Kept before the requests below, because CorrectUserID takes the server part from it: logged
    // in as "kiosk@srv", "anna" becomes "anna@srv". An address book answered from inside getAbook
    // may already place the pending call, which relies on this.
    loginedUserId_ = GetJsonValue(details, L"peerId");
    unattended_.LoggedIn(); // before the requests: an answer may come from inside them
    Control().getContactDetails(config_.sUser);
    Control().getAbook();
    SendLayoutSettings();
}

void KioskMain::ParlexLogout(const std::wstring& details) {
    // From here until the next login CorrectUserID returns bare names unchanged.
    loginedUserId_.clear();
    WriteLog(L"OnLogout: " + details);
    unattended_.LoggedOut();
}

std::wstring LoginErrorText(std::int64_t code) {
    switch (code) {
    case 1: return L"Answer on CheckUserLoginStatus_Method, if current CID is already authorized at TransportRouter";
    case 2:
        return L"Answer on CheckUserLoginStatus_Method, if current CID is not authorized at TransportRouter - can try "
               L"to login";
    case 3: return L"Incorrect login or password";
    case 4: return L"Client shouldn't show error to user (example: incorrect AutoLoginKey)";
    case 5: return L"The server has reached its limit of users online at the same time and cannot log in this kiosk";
    case 6: return L"User exist, but he is disabled to use this server";
    case 7:
        return L"Client should retry login after timeout (value in container or default), due to server busy or "
               L"other server problems";
    case 8: return L"Support for SDK Applications is not enabled on this server";
    default: return {};
    }
}

void KioskMain::ParlexXLoginError(std::int64_t code) {
    WriteLog(L"OnXLoginError: errorCode=" + Dec(code) + L"; ");
    const std::wstring text = LoginErrorText(code);
    // The code is logged in any case, and a box appears only for a code with a text: 3 shows one,
    // 9 does not.
    if (!text.empty()) ShowErrorBox(text);
}

void KioskMain::ParlexXError(std::int64_t code, const std::wstring& message) {
    WriteLog(L"OnXError: errorCode=" + Dec(code) + L"; " + message);
}

void KioskMain::ParlexXFileSendError(std::int64_t code, const std::wstring& filePath) {
    WriteLog(L"OnXFileSendError: errorCode=" + Dec(code) + L"; " + filePath);
}

void KioskMain::ParlexAbookUpdate(const std::wstring& details) {
    // The cache is refreshed before a pending call, since CallOperator picks whoever the cache
    // says is online. Unattended calling hears of the book only when Update accepts the details,
    // but the pending call goes ahead either way.
    if (userCache_.Update(details)) unattended_.AbookArrived();
    if (afterMustCall_) {
        // Cleared before calling, so that an update arriving during the call, or an error thrown
        // by it, does not lead to a second call.
        afterMustCall_ = false;
        CallOperator();
    }
}

void KioskMain::CallPeerIs(const std::wstring& peerId) {
    const std::wstring peer = TrimControl(peerId);
    // A blank identifier leaves the earlier peer in place instead of erasing it.
    if (!peer.empty()) callPeer_ = CorrectUserID(peer);
}

void KioskMain::ParlexConferenceCreated(const std::wstring& details) {
    LogDetails(L"OnConferenceCreated", details);
    CallPeerIs(GetJsonValue(details, L"peerId"));
}

void KioskMain::ParlexInviteReceived(const std::wstring& details) {
    LogDetails(L"OnInviteReceived", details);
    CallPeerIs(GetJsonValue(details, L"peerId")); // the caller may chat during the call it places
    // Calling on ends before the invitation is accepted, so its timers do not dial an operator
    // over the incoming call. The invitation is accepted without asking the visitor.
    unattended_.Stop(L"incoming call");
    deps_.view.RestoreApplication();
    Control().accept();
}

void KioskMain::ParlexIncomingRequestToPodiumAnswered(const std::wstring& details) {
    LogDetails(L"OnIncomingRequestToPodiumAnswered", details);
    Control().acceptPodiumInvite();
}

void KioskMain::ParlexRecordRequest(const std::wstring& details) {
    LogDetails(L"OnRecordRequest", details);
    // Consent is given at once, with no prompt on the screen; the log line above is the kiosk's
    // only record of the request.
    Control().allowRecord();
}

void KioskMain::ParlexIncomingChatMessage(const std::wstring& prefix, const std::wstring& peerId,
                                          const std::wstring& peerDn, const std::wstring& message) {
    const std::wstring line = prefix + peerId + L", \"" + peerDn + L"\"; \"" + message + L"\"";
    // The callbacks capture this and serve only the check below. They let the rule complete bare
    // names and look senders up in the address book as CallOperator does.
    const KnownChatSenders known{config_, [this](const std::wstring& id) { return CorrectUserID(id); },
                                 [this](const std::wstring& id) { return userCache_.GetUserDataById(id) != nullptr; },
                                 callPeer_};
    // Any value of iChatFromAnyone other than 0 skips the sender check. Group messages pass
    // through the same rule as direct ones, and a refused message is still logged, with a suffix.
    if (extConfig_.iChatFromAnyone == 0 && !IsKnownChatSender(peerId, known)) {
        WriteLog(line + kChatNotShownSuffix);
        return;
    }
    WriteLog(line);
    if (!config_.bShowChat) return;
    int width = 0, height = 0;
    // The overlay is planned from the width alone; the height is fetched because ScreenSize
    // returns both.
    deps_.view.ScreenSize(width, height);
    chatOverlays_.Show(PlanChatOverlay(message, config_.iChatDuration, width));
}

void KioskMain::SendLayoutSettings() {
    // The value is a number, so the JSON needs no escaping: a layout of 2 gives
    // {"defaultP2PMatrix": 2}. Sent after each login.
    const std::wstring text = L"{\"defaultP2PMatrix\": " + Dec(config_.iLayout) + L"}";
    WriteLog(L"setSettings: command=" + text);
    Control().setSettings(text);
}

} // namespace kiosk
