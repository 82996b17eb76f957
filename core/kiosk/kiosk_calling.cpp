// KioskMain: calling an operator (the group "Operator calls" of kiosk.h).
#include "kiosk/kiosk.h"
#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

void KioskMain::CallOrReject() {
    switch (callState_) {
    case TCallState::csNormal: CallOperator(); break;
    case TCallState::csWait:
    case TCallState::csConference:
        unattended_.Stop(L"hung up by the visitor");
        Control().hangUp();
        break;
    default: break;
    }
}

std::wstring KioskMain::CorrectUserID(const std::wstring& userId) const {
    if (userId.find(L'@') != std::wstring::npos) return userId;
    const size_t at = loginedUserId_.find(L'@');
    if (at != std::wstring::npos) return userId + loginedUserId_.substr(at);
    return userId;
}

void KioskMain::SendWarningMsg(const std::wstring& message) {
    const bool chatState = callState_ == TCallState::csNormal || callState_ == TCallState::csWait ||
                           callState_ == TCallState::csConference;
    if (!config_.sManager.empty() && config_.bNotifyManager && chatState) {
        // The notice is auxiliary; the call is the kiosk's one job. A notice that cannot be sent
        // is logged as the application's errors are, and the call goes on.
        try {
            Control().sendMessage(CorrectUserID(config_.sManager), message);
        } catch (const std::exception& e) {
            WriteLog(AppExceptionLine(ErrorText(e)));
        }
    }
    WriteLog(message);
}

void KioskMain::CallOperator() {
    // Looked at again here: a touch must never call outside the hours, even when the timer to
    // the closing has not fired yet (a clock set forward, a machine woken from sleep).
    CheckOpeningHours();
    if (closed_) {
        WriteLog(L"Closed: outside opening hours");
        return;
    }
    std::wstring chosen;
    switch (config_.iCallToType) {
    case ctUser:
        // A blank user is nobody: completed, it would dial "@server".
        if (!TrimControl(config_.sCallTo).empty()) chosen = CorrectUserID(config_.sCallTo);
        break;
    case ctUsersList:
        for (const std::wstring& item : SplitCommaText(config_.sCallTo)) {
            std::wstring candidate = CorrectUserID(item);
            if (userCache_.IsOnline(candidate)) {
                chosen = std::move(candidate);
                break;
            }
        }
        break;
    case ctAB: {
        deps_.random.Reseed();
        const std::int32_t online = userCache_.GetUserCountByStatus(TUserStatus::usOnline);
        WriteLog(L"Call random by AB: all users=" + Dec(userCache_.Count()) + L", online=" + Dec(online));
        WriteLog(L"Online users: " + userCache_.GetUserByStatusComaText(TUserStatus::usOnline));
        if (online > 0) {
            int n = deps_.random.Below(online);
            WriteLog(L"Random: " + Dec(n));
            for (int i = 0; i < userCache_.Count() && n >= 0; ++i) {
                const TUserData& entry = userCache_.UserData(i);
                // Identifiers are unique in the cache: the entry's own status is what
                // IsOnline(ID) answers, without a lookup per entry.
                if (entry.Status == static_cast<std::int32_t>(TUserStatus::usOnline)) {
                    chosen = entry.ID;
                    --n;
                }
            }
        }
        break;
    }
    default: break; // a stored rule outside the three finds nobody
    }
    chosen = TrimControl(chosen);
    if (!chosen.empty()) {
        SendWarningMsg(L"\"" + config_.sUser + L"\" calling to \"" + chosen + L"\"");
        if (!userCache_.IsOnline(chosen) && userCache_.GetUserDataById(chosen))
            SendWarningMsg(L"User is not available: " + chosen);
        unattended_.Stop(L"a new call");
        EndNobody();
        callPeer_ = chosen;
        Control().call(chosen);
        unattended_.CallPlaced(chosen);
    } else {
        SendWarningMsg(L"\"" + config_.sUser + L"\" call to \"\": No available operators");
        NobodyAnswered();
    }
}

} // namespace kiosk
