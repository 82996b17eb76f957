#pragma once
// Unattended calling: what keeps a kiosk that nobody watches useful. Calling on until someone
// answers ("Continue Calling"), reconnecting ("Reconnect After"), and asking again for an address
// book that does not come. With both settings at their defaults only the last acts, and only when
// no address book arrives after login.
//
// The hub (KioskMain) owns one, tells it what happened (state changes, connection and login
// events, address books, calls placed and ended) and forwards its timers; it reaches the control
// and the manager's notices through IUnattendedHost.
#include <cstdint>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/session_log.h"
#include "control/control.h"
#include "kiosk/call_state.h"
#include "kiosk/user_cache.h"
#include "settings/settings.h"
#include "settings/settings_ext.h"

namespace kiosk {

// One-shot timers of the core, by number. Starting a running timer starts it anew.
class IKioskTimers {
public:
    virtual ~IKioskTimers() = default;
    // KioskMain::OnTimer(id) runs once, delayMs from now.
    virtual void StartTimer(int id, std::int64_t delayMs) = 0;
    virtual void StopTimer(int id) = 0;
};

inline constexpr int kTimerCallSequence = 1; // ring limit of a call while calling on, and its hang-up
inline constexpr int kTimerReconnect = 2;    // the next reconnection attempt
inline constexpr int kTimerAbook = 3;        // the next request for the address book while none has come
inline constexpr int kTimerNotReady = 4;     // the "not ready" warning, when the kiosk has not become ready

// How long the kiosk may be not ready (see UnattendedCalling::Ready) before it logs a warning (once,
// and once more when it is ready again): long enough for a server's restart, short enough that an
// administrator learns of a dead terminal before a visitor does.
inline constexpr std::int64_t kNotReadyWarningMs = 5 * 60 * 1000;

// Longest wait between two reconnection attempts, unless "Reconnect After" itself is longer.
inline constexpr std::int64_t kReconnectMaxDelayMs = 15 * 60 * 1000;
// How long the kiosk waits for an address book after asking for it at login; each further
// request waits twice as long as the one before, up to the longest wait.
inline constexpr std::int64_t kAbookFirstWaitMs = 5000;
inline constexpr std::int64_t kAbookMaxWaitMs = 5 * 60 * 1000;
// How long a call that was hung up for ringing too long may take to end before calling on stops.
inline constexpr std::int64_t kHangUpWaitMs = 15000;

// Wait before reconnection attempt `attempt` (0 for the first) for "Reconnect After" seconds.
std::int64_t ReconnectDelayMs(std::uint32_t reconnectAfter, int attempt);

// Wait for an address book after request `attempt` (0 for the one at login).
std::int64_t AbookWaitMs(int attempt);

// What unattended calling needs of the hub.
class IUnattendedHost {
public:
    virtual ~IUnattendedHost() = default;
    // The hosted control; throws KioskError when there is none.
    virtual IConferencingControl& Control() = 0;
    virtual TCallState CallState() const = 0;
    // Logs a notice and sends it to the manager when that is configured.
    virtual void SendWarningMsg(const std::wstring& message) = 0;
    // A bare user name completed with the server of the logged-in account.
    virtual std::wstring CorrectUserID(const std::wstring& userId) const = 0;
    // Calling on ended without an answer: nobody was left to call, or the attempts ran out.
    virtual void NobodyAnswered() = 0;
};

class UnattendedCalling {
public:
    // The settings and the address book are the hub's, read when they are needed.
    struct Deps {
        IUnattendedHost& host;
        SessionLog& log;
        IRandom& random;
        const TMarkupConfig& config;
        const TExtendedConfig& extConfig;
        const TUserCache& users;
    };

    explicit UnattendedCalling(Deps deps) : deps_(deps) {}

    // Without timers (null) the kiosk neither calls on, nor reconnects, nor asks again for the
    // address book by itself.
    void SetTimers(IKioskTimers* timers) { timers_ = timers; }
    // A timer has fired: false when `id` is none of its timers. May throw (a failing control
    // method); the state is consistent when it does, and the hub contains the error.
    bool OnTimer(int id);

    // Calling on until someone answers.
    bool CallingOn() const { return sequence_.active; }
    // The visitor's rule has placed a call to `called`: calling on begins when it is configured.
    void CallPlaced(const std::wstring& called);
    // Something else takes over (a hang-up, an incoming call, a new call): calling on, when it
    // runs, ends for `why`.
    void Stop(const std::wstring& why);
    // The hub's call state has changed. May throw (the next call of the sequence failed).
    void CallStateChanged(TCallState state);

    // Reconnecting and asking again for the address book.
    // The kiosk asks the control to connect (at its start), so a lost connection is worth retrying.
    void ConnectRequested() { reconnect_.connectRequested = true; }
    // The control has started and the kiosk handled its start.
    void KioskStarted();
    void ServerConnected();
    void ServerDisconnected();
    // Logged in: called before the address book is asked for, as an answer may come from inside
    // the request.
    void LoggedIn();
    void LoggedOut();
    // An address book (even an empty one) has arrived.
    void AbookArrived();
    // Windows has woken from sleep: a kiosk that asked to connect and is not connected and logged
    // in connects at once, whatever "Reconnect After" says; a running back-off starts anew after
    // this attempt. May throw (a failing connectToServer).
    void Resumed();

    // Ready to take a call: connected, logged in (when there is an account to log in with), and
    // the control in state Normal, Wait or Conference. The control's events and its state are
    // judged alike: a control that drops to state None without a disconnect is not ready either.
    bool Ready() const;

private:
    IConferencingControl& Control() { return deps_.host.Control(); }
    void WriteLog(const std::wstring& message) noexcept { deps_.log.Write(message); }

    bool ContinueCallingOn() const;
    int InviteSeconds() const;
    int AttemptsLimit() const;
    void BeginSequence(const std::wstring& called);
    void EndSequence(const std::wstring& why);
    void CallNextOperator();
    std::wstring NextOperator();
    void SequenceTimer();

    // After anything that may change readiness: the warning and reconnecting follow it.
    void UpdateReadiness();
    std::wstring NotReadyReason() const;
    void UpdateReconnect();
    void ReconnectTimer();
    void NotReadyTimer();

    void AwaitAbook();
    void StopAwaitingAbook(const std::wstring& why);
    void AbookTimer();

    Deps deps_;
    IKioskTimers* timers_ = nullptr;
    bool started_ = false;
    struct CallSequence {
        bool active = false;
        bool hangingUp = false; // the ring limit has passed: waiting for the call to end
        int attempts = 0;
        std::vector<std::wstring> tried;
    } sequence_;
    struct ReconnectState {
        bool connectRequested = false;
        bool connected = false;
        bool loggedIn = false;
        bool waiting = false;
        int attempts = 0;
    } reconnect_;
    struct NotReadyWarning {
        bool waiting = false; // not ready, the warning is due when the timer fires
        bool warned = false;  // the warning was logged; "ready again" is due
    } notReady_;
    struct AbookRequest {
        bool waiting = false; // asked for since the last login, none has come yet
        int attempts = 0;     // requests made after the one at login
    } abook_;
};

} // namespace kiosk
