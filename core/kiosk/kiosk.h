#pragma once
// The kiosk main window's behaviour: every decision, reached through small interfaces.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "kiosk/call_state.h"
#include "overlays/chat_overlay.h"
#include "configurator/configurator.h"
#include "control/control.h"
#include "settings/markup.h"
#include "base/process.h"
#include "overlays/promo.h"
#include "base/session_log.h"
#include "settings/policy.h"
#include "settings/settings.h"
#include "settings/settings_ext.h"
#include "kiosk/user_cache.h"

namespace kiosk {

enum class PictureSlot { Logo, Call, Calling, Reject, Connecting, Background };

// What the core asks of the main window and the application around it.
class IKioskView {
public:
    virtual ~IKioskView() = default;
    // Puts the pictures on the screen now (before the caller goes on to slower work).
    virtual void ShowStatePictures(StatusPicture status, ButtonPicture button) = 0;
    // Width and height of the primary screen in pixels.
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual bool FileExists(const std::wstring& path) = 0;
    // Replaces a built-in picture by a file's picture; throws KioskError when it cannot be read.
    virtual void LoadPicture(PictureSlot slot, const std::wstring& path) = 0;
    // Modal error box with one OK button that closes by itself after `closeAfterSeconds`.
    virtual void ShowError(const std::wstring& message, int closeAfterSeconds) = 0;
    // Restores the application's windows when they are minimised.
    virtual void RestoreApplication() = 0;
    // Ends the kiosk in order (see IProcess::Terminate): returns at once, the end comes once the
    // current handler and every nested message loop have been left.
    virtual void Terminate() = 0;
};

// How long an error box stays before it closes by itself: long enough for a person in front of
// the kiosk to read it, short enough that an unattended kiosk never waits on it for long.
inline constexpr int kErrorBoxSeconds = 30;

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

// Longest wait between two reconnection attempts, unless "Reconnect After" itself is longer.
inline constexpr std::int64_t kReconnectMaxDelayMs = 15 * 60 * 1000;
// How long the kiosk waits for an address book after asking for it at login; each further
// request waits twice as long as the one before, up to the longest wait.
inline constexpr std::int64_t kAbookFirstWaitMs = 5000;
inline constexpr std::int64_t kAbookMaxWaitMs = 5 * 60 * 1000;
// How long a call that was hung up for ringing too long may take to end before calling on stops.
inline constexpr std::int64_t kHangUpWaitMs = 15000;

// KioskMain is defined in three files, one concern each:
//   kiosk.cpp          construction, window lifecycle (FormCreate, FormShow), call state, relayed
//                      commands and the application's error handler
//   kiosk_events.cpp   the conferencing control's events: HandleControlEvent and the Parlex* handlers
//   kiosk_calling.cpp  operator calls: CallOrReject, CallOperator, CorrectUserID, SendWarningMsg
//   kiosk_unattended.cpp  calling on until someone answers, reconnecting, asking again for an
//                      address book that does not come, and OnTimer
class KioskMain {
public:
    struct Deps {
        IRegistry& registry;
        ISecretProtector& protector;
        ILogFile& logFile;
        IClock& clock;
        IRandom& random;
        IKioskView& view;
        IPromoView& promo;
        IChatOverlayView& chat;
        IConfiguratorPort& configurator;
        IProcess& process;
        // The organisation's policy keys; none: the kiosk's own settings only.
        IPolicyStore* policies = nullptr;
    };

    explicit KioskMain(Deps deps);

    // FormCreate: loads the settings and the configured pictures.
    void FormCreate();
    // FormShow, after the window covers the screen.
    void FormShow();

    void SetControl(IConferencingControl* control) { control_ = control; }
    // Without timers (null) the kiosk neither calls on, nor reconnects, nor asks again for the
    // address book by itself.
    void SetTimers(IKioskTimers* timers) { timers_ = timers; }
    // A timer of IKioskTimers has fired. Errors are contained and logged.
    void OnTimer(int id) noexcept;

    // Relayed commands.
    void WMKioskCall();
    void WMKioskHangUp();
    void WMKioskConfig();
    void WMKioskTerminate();

    void imgCallOrRejectClick();
    void actConfiguratorExecute();
    // Opens the configurator over the main window unless one is open already or the program is
    // ending; after OK the program restarts (the request is carried out after the loops end).
    void ShowConfigurator();
    // Logs "OnAppException: " and the message, and shows it unless an error box is open already.
    void AppException(const std::wstring& message);
    // Once the message loop runs: one box with every error that start-up found (each was logged
    // when it was found), so that no box stands before the control is hosted and connecting.
    void ShowStartupErrors();
    // Logs a start-up error at once and keeps it for ShowStartupErrors.
    void StartupError(const std::wstring& message);
    bool ErrorBoxOpen() const { return errorBoxOpen_; }

    // Dispatches one control event (arguments in documented order). Errors are contained.
    // Returns false for an event the kiosk does not bind.
    bool HandleControlEvent(int dispid, const std::vector<EventArg>& args) noexcept;

    // Event handlers (kiosk_events.cpp; may throw; HandleControlEvent contains).
    void ParlexXAfterStart();
    void ParlexXStartFail();
    void ParlexXChangeState(std::int64_t prevState, std::int64_t newState);
    void ParlexServerConnected(const std::wstring& details);
    void ParlexServerDisconnected(const std::wstring& details);
    void ParlexLogin(const std::wstring& details);
    void ParlexLogout(const std::wstring& details);
    void ParlexXLogin() {}
    void ParlexXLoginError(std::int64_t code);
    void ParlexXError(std::int64_t code, const std::wstring& message);
    void ParlexXFileSendError(std::int64_t code, const std::wstring& filePath);
    void ParlexAbookUpdate(const std::wstring& details);
    void ParlexInviteReceived(const std::wstring& details);
    void ParlexIncomingRequestToPodiumAnswered(const std::wstring& details);
    void ParlexRecordRequest(const std::wstring& details);
    void ParlexIncomingChatMessage(const std::wstring& prefix, const std::wstring& peerId,
                                   const std::wstring& peerDn, const std::wstring& message);
    void LogDetails(const std::wstring& eventName, const std::wstring& details);

    void SendLayoutSettings();

    // Operator calls (kiosk_calling.cpp).
    void CallOrReject();
    void CallOperator();
    std::wstring CorrectUserID(const std::wstring& userId) const;
    void SendWarningMsg(const std::wstring& message);

    void SetCallState(TCallState state);
    void WriteLog(const std::wstring& message) noexcept { log_.Write(message); }

    // State, for the window and for tests.
    TCallState CallState() const { return callState_; }
    bool Started() const { return started_; }
    const TMarkupConfig& Config() const { return config_; }
    const TMarkupData& MarkupData() const { return markupData_; }
    TUserCache& UserCache() { return userCache_; }
    const std::wstring& LoginedUserID() const { return loginedUserId_; }
    bool AfterMustCall() const { return afterMustCall_; }
    void SetAfterMustCall(bool value) { afterMustCall_ = value; }
    bool AfterMustShowConfigurator() const { return afterMustShowConfigurator_; }
    void SetAfterMustShowConfigurator(bool value) { afterMustShowConfigurator_ = value; }
    SessionLog& Log() { return log_; }
    // The chat overlays alive; their windows report their end here.
    ChatOverlays& ChatOverlayBoard() { return chatOverlays_; }
    const TExtendedConfig& ExtendedConfig() const { return extConfig_; }
    bool CallingOn() const { return sequence_.active; }

private:
    IConferencingControl& Control();
    // At most one error box at a time, each closing by itself: a kiosk has nobody to press OK.
    // A box asked for while one is open is not shown (the error is in the log already).
    void ShowErrorBox(const std::wstring& message);
    void ProtectStoredPassword(const std::wstring& password);
    void LoadImages();
    bool CheckFile(const std::wstring& path);
    void ContainEventError(const std::wstring& message) noexcept;
    // ShowPromo with the kiosk's settings, layout and configurator gate.
    void StartPromo(bool show);
    // The configurator due at this start (first start, "-config") closed without a restart.
    void ConfiguratorDueDone();

    // Calling on until someone answers (kiosk_unattended.cpp).
    bool ContinueCallingOn() const;
    int InviteSeconds() const;
    int AttemptsLimit() const;
    void BeginSequence(const std::wstring& called);
    void EndSequence(const std::wstring& why);
    void CallNextOperator();
    std::wstring NextOperator();
    void SequenceStateChanged(TCallState state);
    void SequenceTimer();
    // Reconnecting (kiosk_unattended.cpp).
    void UpdateReconnect();
    void ReconnectTimer();
    // Asking again for the address book (kiosk_unattended.cpp).
    void AwaitAbook();
    void AbookArrived();
    void StopAwaitingAbook(const std::wstring& why);
    void AbookTimer();

    Deps deps_;
    IConferencingControl* control_ = nullptr;
    TMarkupConfig config_{};
    TMarkupData markupData_{};
    TCallState callState_ = TCallState::csBeforeInit;
    TUserCache userCache_;
    bool started_ = false;
    bool afterMustCall_ = false;
    bool afterMustShowConfigurator_ = false;
    bool errorBoxOpen_ = false;
    std::vector<std::wstring> startupErrors_;
    bool configuratorOpen_ = false;
    bool restartRequested_ = false;
    std::wstring loginedUserId_;
    SessionLog log_;
    ChatOverlays chatOverlays_;
    TExtendedConfig extConfig_;
    IKioskTimers* timers_ = nullptr;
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
    struct AbookRequest {
        bool waiting = false; // asked for since the last login, none has come yet
        int attempts = 0;     // requests made after the one at login
    } abook_;
};

// Wait before reconnection attempt `attempt` (0 for the first) for "Reconnect After" seconds.
std::int64_t ReconnectDelayMs(std::uint32_t reconnectAfter, int attempt);

// Wait for an address book after request `attempt` (0 for the one at login).
std::int64_t AbookWaitMs(int attempt);

// Splits a comma-separated list of user identifiers (kiosk_calling.cpp).
std::vector<std::wstring> SplitCommaText(const std::wstring& text);

// Text of the login error box for codes 1 to 8; empty for every other code (kiosk_events.cpp).
std::wstring LoginErrorText(std::int64_t code);

} // namespace kiosk
