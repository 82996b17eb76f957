// KioskMain: what keeps an unattended kiosk useful (the group of kiosk_unattended.cpp in kiosk.h):
// calling on until someone answers ("Continue Calling"), reconnecting ("Reconnect After"), and
// asking again for an address book that does not come. With both settings at their defaults only
// the last acts, and only when no address book arrives after login.
#include <algorithm>

#include "kiosk/kiosk.h"
#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

void KioskMain::OnTimer(int id) noexcept {
    try {
        if (id == kTimerCallSequence) SequenceTimer();
        if (id == kTimerReconnect) ReconnectTimer();
        if (id == kTimerAbook) AbookTimer();
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e)); // no visitor is waiting on a timer: logged, no box
    } catch (...) {
        ContainEventError(L"Unknown error");
    }
}

// ---------------------------------------------------------------------------------------------
// Calling on until someone answers

bool KioskMain::ContinueCallingOn() const {
    return timers_ && config_.bContinueCalling &&
           (config_.iCallToType == ctUsersList || config_.iCallToType == ctAB);
}

// The ranges the configurator's fields allow.
int KioskMain::InviteSeconds() const { return std::clamp(config_.iInviteDuration, 5, 30); }
int KioskMain::AttemptsLimit() const { return std::clamp(config_.iAttemptsCnt, 2, 100); }

void KioskMain::BeginSequence(const std::wstring& called) {
    sequence_ = CallSequence{true, false, 1, {called}};
    WriteLog(L"Continue calling: attempt 1 of " + Dec(AttemptsLimit()) + L", ring limit " + Dec(InviteSeconds()) +
             L" s");
    timers_->StartTimer(kTimerCallSequence, InviteSeconds() * 1000LL);
}

void KioskMain::EndSequence(const std::wstring& why) {
    sequence_ = CallSequence{};
    if (timers_) timers_->StopTimer(kTimerCallSequence);
    WriteLog(L"Continue calling: ended, " + why);
}

void KioskMain::SequenceTimer() {
    if (!sequence_.active) return;
    if (sequence_.hangingUp) {
        EndSequence(L"the call did not end after hanging up");
        return;
    }
    WriteLog(L"Continue calling: no answer within " + Dec(InviteSeconds()) + L" s, hanging up");
    if (callState_ == TCallState::csWait) {
        sequence_.hangingUp = true;
        timers_->StartTimer(kTimerCallSequence, kHangUpWaitMs);
        Control().hangUp(); // the next operator is called when the state is back in csNormal
    } else if (callState_ == TCallState::csNormal) {
        CallNextOperator(); // the call never started ringing
    } else {
        EndSequence(L"the kiosk is no longer calling");
    }
}

void KioskMain::SequenceStateChanged(TCallState state) {
    if (state == TCallState::csConference) {
        EndSequence(L"answered");
    } else if (sequence_.hangingUp) {
        if (state == TCallState::csNormal) CallNextOperator();
    } else if (state != TCallState::csWait) {
        EndSequence(L"the call ended");
    }
}

std::wstring KioskMain::NextOperator() {
    auto tried = [&](const std::wstring& id) {
        return std::find(sequence_.tried.begin(), sequence_.tried.end(), id) != sequence_.tried.end();
    };
    if (config_.iCallToType == ctUsersList) {
        for (const std::wstring& item : SplitCommaText(config_.sCallTo)) {
            const std::wstring candidate = TrimControl(CorrectUserID(item));
            if (!candidate.empty() && userCache_.IsOnline(candidate) && !tried(candidate)) return candidate;
        }
        return {};
    }
    std::vector<std::wstring> left;
    for (int i = 0; i < userCache_.Count(); ++i) {
        const std::wstring& id = userCache_.UserData(i).ID;
        if (userCache_.IsOnline(id) && !tried(TrimControl(id))) left.push_back(TrimControl(id));
    }
    if (left.empty()) return {};
    deps_.random.Reseed();
    const int n = deps_.random.Below(static_cast<int>(left.size()));
    WriteLog(L"Random: " + Dec(n));
    return left[static_cast<size_t>(n)];
}

void KioskMain::CallNextOperator() {
    sequence_.hangingUp = false;
    timers_->StopTimer(kTimerCallSequence);
    const std::wstring nobody = L"\"" + config_.sUser + L"\" call to \"\": No available operators";
    if (sequence_.attempts >= AttemptsLimit()) {
        SendWarningMsg(nobody);
        EndSequence(Dec(sequence_.attempts) + L" calls made");
        return;
    }
    const std::wstring next = NextOperator();
    if (next.empty()) {
        SendWarningMsg(nobody);
        EndSequence(L"nobody left to call");
        return;
    }
    const int attempt = sequence_.attempts + 1;
    try {
        SendWarningMsg(L"\"" + config_.sUser + L"\" calling to \"" + next + L"\"");
        Control().call(next);
    } catch (...) {
        EndSequence(L"the call failed");
        throw;
    }
    sequence_.attempts = attempt;
    sequence_.tried.push_back(next);
    WriteLog(L"Continue calling: attempt " + Dec(attempt) + L" of " + Dec(AttemptsLimit()) + L", ring limit " +
             Dec(InviteSeconds()) + L" s");
    timers_->StartTimer(kTimerCallSequence, InviteSeconds() * 1000LL);
}

// ---------------------------------------------------------------------------------------------
// Reconnecting

std::int64_t ReconnectDelayMs(std::uint32_t reconnectAfter, int attempt) {
    const std::int64_t base = std::max<std::int64_t>(reconnectAfter, 10) * 1000;
    const std::int64_t most = std::max(base, kReconnectMaxDelayMs);
    std::int64_t delay = base;
    for (int i = 0; i < attempt && delay < most; ++i) delay *= 2;
    return std::min(delay, most);
}

void KioskMain::UpdateReconnect() {
    if (!timers_ || extConfig_.iReconnectAfter == 0 || !started_ || !reconnect_.connectRequested) return;
    const bool account = !config_.sUser.empty() && !config_.sPassword.empty();
    const bool needed = !reconnect_.connected || (account && !reconnect_.loggedIn);
    if (!needed) {
        if (reconnect_.waiting) timers_->StopTimer(kTimerReconnect);
        if (reconnect_.attempts > 0) WriteLog(L"Reconnect: connected and logged in again");
        reconnect_.waiting = false;
        reconnect_.attempts = 0;
    } else if (!reconnect_.waiting) {
        reconnect_.waiting = true;
        timers_->StartTimer(kTimerReconnect, ReconnectDelayMs(extConfig_.iReconnectAfter, reconnect_.attempts));
    }
}

void KioskMain::ReconnectTimer() {
    if (!reconnect_.waiting) return;
    const std::int64_t waited = ReconnectDelayMs(extConfig_.iReconnectAfter, reconnect_.attempts);
    ++reconnect_.attempts;
    // The next attempt is due whatever this one does; a success stops it (UpdateReconnect).
    timers_->StartTimer(kTimerReconnect, ReconnectDelayMs(extConfig_.iReconnectAfter, reconnect_.attempts));
    WriteLog(L"Reconnect: attempt " + Dec(reconnect_.attempts) + L", " +
             (reconnect_.connected ? L"not logged in" : L"no server connection") + L" for " + Dec(waited / 1000) +
             L" s: connectToServer(" + config_.sServer + L")");
    Control().connectToServer(config_.sServer);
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
    return std::min(wait, kAbookMaxWaitMs);
}

void KioskMain::AwaitAbook() {
    abook_ = AbookRequest{};
    if (!timers_) return;
    abook_.waiting = true;
    timers_->StartTimer(kTimerAbook, AbookWaitMs(0));
}

void KioskMain::AbookArrived() {
    if (!abook_.waiting) return;
    timers_->StopTimer(kTimerAbook);
    if (abook_.attempts > 0) WriteLog(L"Address book: arrived after attempt " + Dec(abook_.attempts));
    abook_ = AbookRequest{};
}

void KioskMain::StopAwaitingAbook(const std::wstring& why) {
    if (!abook_.waiting) return;
    timers_->StopTimer(kTimerAbook);
    // Only after a repeated request, so that the lines of an ordinary session stay as they are.
    if (abook_.attempts > 0) WriteLog(L"Address book: not asked for again, " + why);
    abook_ = AbookRequest{};
}

void KioskMain::AbookTimer() {
    if (!abook_.waiting) return;
    const std::int64_t waited = AbookWaitMs(abook_.attempts);
    ++abook_.attempts;
    // The next request is due whatever this one does; an address book stops it (AbookArrived).
    timers_->StartTimer(kTimerAbook, AbookWaitMs(abook_.attempts));
    WriteLog(L"Address book: attempt " + Dec(abook_.attempts) + L", none arrived for " + Dec(waited / 1000) +
             L" s: getContactDetails(" + config_.sUser + L"), getAbook()");
    // The address book is asked for even when the details request fails: it is the one that counts.
    try {
        Control().getContactDetails(config_.sUser);
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e));
    }
    Control().getAbook();
}

} // namespace kiosk
