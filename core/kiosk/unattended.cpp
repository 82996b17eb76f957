// Unattended calling (see unattended.h): calling on, reconnecting, asking again for the address book.
#include "kiosk/unattended.h"

#include <algorithm>

#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

// The result tells the caller whether the id belongs to this class, not whether the timer still
// had work to do. Exceptions from the control or the host pass through to the caller.
bool UnattendedCalling::OnTimer(int id) {
    switch (id) {
    case kTimerCallSequence: SequenceTimer(); return true;
    case kTimerReconnect: ReconnectTimer(); return true;
    case kTimerAbook: AbookTimer(); return true;
    case kTimerNotReady: NotReadyTimer(); return true;
    default: return false;
    }
}

// Called after the first call has been placed; the follow-up calls come from CallNextOperator and
// do not pass through here.
void UnattendedCalling::CallPlaced(const std::wstring& called) {
    if (ContinueCallingOn()) BeginSequence(called);
}

void UnattendedCalling::Stop(const std::wstring& why) {
    if (sequence_.active) EndSequence(why);
}

// Readiness is updated for every state, the sequence only while one is active. An answer counts
// even if it comes during the hang-up. While hanging up, other states than csNormal are passed
// over, and the timer set in SequenceTimer limits that wait.
void UnattendedCalling::CallStateChanged(TCallState state) {
    UpdateReadiness();
    if (!sequence_.active) return;
    if (state == TCallState::csConference) {
        EndSequence(L"answered");
    } else if (sequence_.hangingUp) {
        if (state == TCallState::csNormal) CallNextOperator();
    } else if (state != TCallState::csWait) {
        EndSequence(L"the call ended");
    }
}

// Until this has run, neither the reconnect timer nor the not-ready timer is started, whatever
// connection events arrive.
void UnattendedCalling::KioskStarted() {
    started_ = true;
    UpdateReadiness();
}

void UnattendedCalling::ServerConnected() {
    reconnect_.connected = true;
    UpdateReadiness();
}

void UnattendedCalling::ServerDisconnected() {
    reconnect_.connected = false;
    // A login does not outlive its connection: with an account set, a new connection alone does
    // not make the kiosk ready again.
    reconnect_.loggedIn = false;
    UpdateReadiness();
    StopAwaitingAbook(L"the server connection is lost");
}

void UnattendedCalling::LoggedIn() {
    reconnect_.loggedIn = true;
    UpdateReadiness();
    AwaitAbook();
}

void UnattendedCalling::LoggedOut() {
    reconnect_.loggedIn = false;
    UpdateReadiness();
    StopAwaitingAbook(L"logged out");
}

// ---------------------------------------------------------------------------------------------
// Calling on until someone answers

bool UnattendedCalling::ContinueCallingOn() const {
    // A sequence begins only when this holds, so the sequence's later steps use timers_ without
    // checking it.
    return timers_ && deps_.config.bContinueCalling &&
           (deps_.config.iCallToType == ctUsersList || deps_.config.iCallToType == ctAB);
}

// The ranges the configurator's fields allow.
int UnattendedCalling::InviteSeconds() const { return std::clamp(deps_.config.iInviteDuration, 5, 30); }
// The limit includes the first call: a configured 1 becomes 2, which is one follow-up call, and
// 500 becomes 100.
int UnattendedCalling::AttemptsLimit() const { return std::clamp(deps_.config.iAttemptsCnt, 2, 100); }

void UnattendedCalling::BeginSequence(const std::wstring& called) {
    // The first call is already under way, so the count starts at 1 and the operator called is
    // marked as tried. NextOperator compares this ID, as it stands, with trimmed ones.
    sequence_ = CallSequence{true, false, 1, {called}};
    WriteLog(L"Continue calling: attempt 1 of " + Dec(AttemptsLimit()) + L", ring limit " + Dec(InviteSeconds()) +
             L" s");
    timers_->StartTimer(kTimerCallSequence, InviteSeconds() * 1000LL);
}

void UnattendedCalling::EndSequence(const std::wstring& why) {
    // With the sequence reset, a timer event that still arrives finds it inactive and does
    // nothing. Callers build the reason beforehand, so a count in it is still the old one.
    sequence_ = CallSequence{};
    if (timers_) timers_->StopTimer(kTimerCallSequence);
    WriteLog(L"Continue calling: ended, " + why);
}

// One timer serves two waits: the ring limit, and after hangUp the time allowed for the call to
// end. hangingUp tells them apart.
void UnattendedCalling::SequenceTimer() {
    if (!sequence_.active) return;
    if (sequence_.hangingUp) {
        EndSequence(L"the call did not end after hanging up");
        return;
    }
    WriteLog(L"Continue calling: no answer within " + Dec(InviteSeconds()) + L" s, hanging up");
    if (deps_.host.CallState() == TCallState::csWait) {
        // Flag and timer are set before hangUp. If csNormal is reported during that call, it then
        // leads to the next operator instead of ending the sequence, and the ring limit started
        // there is not overwritten by the hang-up wait.
        sequence_.hangingUp = true;
        timers_->StartTimer(kTimerCallSequence, kHangUpWaitMs);
        Control().hangUp(); // the next operator is called when the state is back in csNormal
    } else if (deps_.host.CallState() == TCallState::csNormal) {
        CallNextOperator(); // the call never started ringing
    } else {
        EndSequence(L"the kiosk is no longer calling");
    }
}

// A configured list is searched from its start each time, so its order is the order of calling;
// otherwise one of the online users is drawn at random. Both skip those already tried, so nobody
// is called twice in a sequence. An empty result means nobody is left.
std::wstring UnattendedCalling::NextOperator() {
    auto tried = [&](const std::wstring& id) {
        return std::find(sequence_.tried.begin(), sequence_.tried.end(), id) != sequence_.tried.end();
    };
    if (deps_.config.iCallToType == ctUsersList) {
        for (const std::wstring& item : SplitCommaText(deps_.config.sCallTo)) {
            const std::wstring candidate = TrimControl(deps_.host.CorrectUserID(item));
            // With a, b, c in the list, a tried and b offline, this returns c. If b comes online
            // later, b is found on the next search.
            if (!candidate.empty() && deps_.users.IsOnline(candidate) && !tried(candidate)) return candidate;
        }
        return {};
    }
    std::vector<std::wstring> left;
    for (int i = 0; i < deps_.users.Count(); ++i) {
        const std::wstring& id = deps_.users.UserData(i).ID;
        if (deps_.users.IsOnline(id) && !tried(TrimControl(id))) left.push_back(TrimControl(id));
    }
    // Must come before the draw, which needs at least one entry to pick from.
    if (left.empty()) return {};
    deps_.random.Reseed();
    const int n = deps_.random.Below(static_cast<int>(left.size()));
    WriteLog(L"Random: " + Dec(n));
    return left[static_cast<size_t>(n)];
}

void UnattendedCalling::CallNextOperator() {
    // Cleared first, or a later csNormal would be taken for the end of the hang-up and start yet
    // another call.
    sequence_.hangingUp = false;
    timers_->StopTimer(kTimerCallSequence);
    const std::wstring nobody = L"\"" + deps_.config.sUser + L"\" call to \"\": No available operators";
    if (sequence_.attempts >= AttemptsLimit()) {
        deps_.host.SendWarningMsg(nobody);
        EndSequence(Dec(sequence_.attempts) + L" calls made");
        // Told last, when the sequence is already reset and its timer stopped. An answered, failed
        // or stopped sequence does not come here.
        deps_.host.NobodyAnswered();
        return;
    }
    const std::wstring next = NextOperator();
    if (next.empty()) {
        deps_.host.SendWarningMsg(nobody);
        EndSequence(L"nobody left to call");
        deps_.host.NobodyAnswered();
        return;
    }
    const int attempt = sequence_.attempts + 1;
    try {
        deps_.host.SendWarningMsg(L"\"" + deps_.config.sUser + L"\" calling to \"" + next + L"\"");
        Control().call(next);
    } catch (...) {
        // The sequence is closed before the error goes on to the caller, so no timer keeps calling
        // after a failure.
        EndSequence(L"the call failed");
        throw;
    }
    // Counted and marked as tried only once call has returned without an exception.
    sequence_.attempts = attempt;
    sequence_.tried.push_back(next);
    WriteLog(L"Continue calling: attempt " + Dec(attempt) + L" of " + Dec(AttemptsLimit()) + L", ring limit " +
             Dec(InviteSeconds()) + L" s");
    timers_->StartTimer(kTimerCallSequence, InviteSeconds() * 1000LL);
}

// ---------------------------------------------------------------------------------------------
// Reconnecting

std::int64_t ReconnectDelayMs(std::uint32_t reconnectAfter, int attempt) {
    // Widened to 64 bits before multiplying, so large settings do not overflow. A setting of 3
    // counts as 10 seconds, giving 10000.
    const std::int64_t base = std::max<std::int64_t>(reconnectAfter, 10) * 1000;
    // A configured delay above the maximum is kept as it is and does not grow; a smaller one
    // doubles with each attempt up to the maximum, where the loop stops.
    const std::int64_t most = std::max(base, kReconnectMaxDelayMs);
    std::int64_t delay = base;
    for (int i = 0; i < attempt && delay < most; ++i) delay *= 2;
    return std::min(delay, most);
}

// Without both a user and a password no login is expected, and the connection with a working
// control state is enough.
bool UnattendedCalling::Ready() const {
    const bool account = !deps_.config.sUser.empty() && !deps_.config.sPassword.empty();
    const TCallState state = deps_.host.CallState();
    const bool stateReady =
        state == TCallState::csNormal || state == TCallState::csWait || state == TCallState::csConference;
    return reconnect_.connected && (!account || reconnect_.loggedIn) && stateReady;
}

// Tests in the same order as Ready and names the first thing that is missing; meaningful only
// while Ready() is false.
std::wstring UnattendedCalling::NotReadyReason() const {
    if (!reconnect_.connected) return L"no server connection";
    if (!reconnect_.loggedIn && !deps_.config.sUser.empty() && !deps_.config.sPassword.empty()) return L"not logged in";
    const TCallState state = deps_.host.CallState();
    if (state == TCallState::csBeforeInit) return L"the control has not started";
    return L"the control is in state " + StateToStr(static_cast<int>(state) - 1);
}

// Run after each change of connection, login or call state. Reconnecting depends on its setting;
// the warning does not, so a lasting outage is logged even with reconnecting off.
void UnattendedCalling::UpdateReadiness() {
    UpdateReconnect();
    if (!timers_ || !started_) return;
    if (Ready()) {
        if (notReady_.waiting) timers_->StopTimer(kTimerNotReady);
        if (notReady_.warned) WriteLog(L"Ready again: connected, logged in, the control in state " +
                                       StateToStr(static_cast<int>(deps_.host.CallState()) - 1));
        notReady_ = NotReadyWarning{};
    } else if (!notReady_.waiting && !notReady_.warned) {
        notReady_.waiting = true;
        timers_->StartTimer(kTimerNotReady, kNotReadyWarningMs);
    }
}

void UnattendedCalling::NotReadyTimer() {
    if (!notReady_.waiting || Ready()) return;
    notReady_ = NotReadyWarning{false, true};
    WriteLog(L"Not ready: " + NotReadyReason() + L" for " + Dec(kNotReadyWarningMs / 1000) + L" s");
}

void UnattendedCalling::UpdateReconnect() {
    if (!timers_ || deps_.extConfig.iReconnectAfter == 0 || !started_ || !reconnect_.connectRequested) return;
    const bool needed = !Ready();
    if (!needed) {
        if (reconnect_.waiting) timers_->StopTimer(kTimerReconnect);
        if (reconnect_.attempts > 0) WriteLog(L"Reconnect: connected and logged in again");
        reconnect_.waiting = false;
        // The next outage starts again from the shortest delay.
        reconnect_.attempts = 0;
    } else if (!reconnect_.waiting) {
        reconnect_.waiting = true;
        timers_->StartTimer(kTimerReconnect, ReconnectDelayMs(deps_.extConfig.iReconnectAfter, reconnect_.attempts));
    }
}

void UnattendedCalling::ReconnectTimer() {
    if (!reconnect_.waiting) return;
    // Taken before the count goes up, so it is the delay that has just run out, not the length of
    // the whole outage. With a setting of 10, the first attempt logs 10 s.
    const std::int64_t waited = ReconnectDelayMs(deps_.extConfig.iReconnectAfter, reconnect_.attempts);
    ++reconnect_.attempts;
    // The next attempt is due whatever this one does; a success stops it (UpdateReconnect).
    timers_->StartTimer(kTimerReconnect, ReconnectDelayMs(deps_.extConfig.iReconnectAfter, reconnect_.attempts));
    WriteLog(L"Reconnect: attempt " + Dec(reconnect_.attempts) + L", " + NotReadyReason() + L" for " +
             Dec(waited / 1000) + L" s: connectToServer(" + deps_.config.sServer + L")");
    Control().connectToServer(deps_.config.sServer);
}

// Tries at once instead of waiting for the timer. With reconnecting off nothing is waiting, and
// this makes a single attempt with no timer behind it.
void UnattendedCalling::Resumed() {
    // Before the control has started, its start connects anyway.
    if (!started_ || !reconnect_.connectRequested || Ready()) return;
    if (reconnect_.waiting) {
        // This attempt replaces the one the back-off was waiting for; the next waits the first delay.
        reconnect_.attempts = 0;
        timers_->StartTimer(kTimerReconnect, ReconnectDelayMs(deps_.extConfig.iReconnectAfter, 0));
    }
    WriteLog(L"Resume: " + NotReadyReason() + L": connectToServer(" + deps_.config.sServer + L") now");
    Control().connectToServer(deps_.config.sServer);
}

// ---------------------------------------------------------------------------------------------
// Asking again for the address book
//
// Without an address book every list and address-book call finds nobody, so one lost request
// (a failing getContactDetails or getAbook, or an answer that never comes) must not last the
// whole session. One timer stands for the wait: it is set before the request at login, so a
// request that fails and one that is never answered are both asked again when it fires.

std::int64_t AbookWaitMs(int attempt) {
    std::int64_t wait = kAbookFirstWaitMs;
    for (int i = 0; i < attempt && wait < kAbookMaxWaitMs; ++i) wait *= 2;
    // Doubling can overshoot the maximum, so the result is cut back to it.
    return std::min(wait, kAbookMaxWaitMs);
}

void UnattendedCalling::AwaitAbook() {
    // Each login starts afresh with the first wait. Without timers the request stays marked as not
    // waiting, and the other address book steps return at once.
    abook_ = AbookRequest{};
    if (!timers_) return;
    abook_.waiting = true;
    timers_->StartTimer(kTimerAbook, AbookWaitMs(0));
}

void UnattendedCalling::AbookArrived() {
    // An address book that arrives when none is awaited changes nothing here.
    if (!abook_.waiting) return;
    timers_->StopTimer(kTimerAbook);
    if (abook_.attempts > 0) WriteLog(L"Address book: arrived after attempt " + Dec(abook_.attempts));
    abook_ = AbookRequest{};
}

void UnattendedCalling::StopAwaitingAbook(const std::wstring& why) {
    if (!abook_.waiting) return;
    timers_->StopTimer(kTimerAbook);
    // Only after a repeated request, so that the lines of an ordinary session stay as they are.
    if (abook_.attempts > 0) WriteLog(L"Address book: not asked for again, " + why);
    abook_ = AbookRequest{};
}

void UnattendedCalling::AbookTimer() {
    if (!abook_.waiting) return;
    // Read before the count goes up, so the log gives the wait that has just ended; the next one
    // is twice as long, up to the maximum.
    const std::int64_t waited = AbookWaitMs(abook_.attempts);
    ++abook_.attempts;
    // The next request is due whatever this one does; an address book stops it (AbookArrived).
    timers_->StartTimer(kTimerAbook, AbookWaitMs(abook_.attempts));
    WriteLog(L"Address book: attempt " + Dec(abook_.attempts) + L", none arrived for " + Dec(waited / 1000) +
             L" s: getContactDetails(" + deps_.config.sUser + L"), getAbook()");
    // The address book is asked for even when the details request fails: it is the one that counts.
    try {
        Control().getContactDetails(deps_.config.sUser);
    } catch (const std::exception& e) {
        WriteLog(AppExceptionLine(ErrorText(e)));
    }
    // A failure here goes to the caller of OnTimer; the timer set above still brings the next
    // request.
    Control().getAbook();
}

} // namespace kiosk
