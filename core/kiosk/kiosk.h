#pragma once
// The kiosk main window's behaviour: every decision, reached through small interfaces.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "hours/opening_hours.h"
#include "kiosk/call_state.h"
#include "language/language.h"
#include "overlays/chat_overlay.h"
#include "overlays/chat_senders.h"
#include "configurator/configurator.h"
#include "control/control.h"
#include "settings/markup.h"
#include "base/process.h"
#include "overlays/promo.h"
#include "pin/pin_prompt.h"
#include "base/session_log.h"
#include "settings/policy.h"
#include "settings/settings.h"
#include "settings/settings_ext.h"
#include "session/windows_session.h"
#include "kiosk/startup.h"
#include "kiosk/unattended.h"
#include "kiosk/user_cache.h"

namespace kiosk {

enum class PictureSlot { Logo, Call, Calling, Reject, Connecting, Background, Nobody, Closed };

// What the core asks of the main window and the application around it.
class IKioskView {
public:
    virtual ~IKioskView() = default;
    // Puts the pictures on the screen now (before the caller goes on to slower work).
    virtual void ShowStatePictures(StatusPicture status, ButtonPicture button) = 0;
    // What a screen reader is told about the window from now on; the window announces what changed.
    virtual void ShowReaderScreen(const ReaderScreen& screen) = 0;
    // Width and height of the primary screen in pixels.
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual bool FileExists(const std::wstring& path) = 0;
    // The layout computed for the screen, handed over before the pictures: the window places its
    // parts by it at whatever size it has, without asking the core again. Handed over again when
    // the screen has changed: a window already shown then covers the screen anew and places its
    // parts, the hosted control and the pictures at their new sizes.
    virtual void SetMarkup(const TMarkupData& markup) = 0;
    // Replaces a built-in picture by a file's picture, of which only the part that shows centred in
    // `box` (the slot's place at the screen's size) is kept; throws KioskError when it cannot be read.
    virtual void LoadPicture(PictureSlot slot, const std::wstring& path, const Rect& box) = 0;
    // Modal error box with one OK button that closes by itself after `closeAfterSeconds`.
    virtual void ShowError(const std::wstring& message, int closeAfterSeconds) = 0;
    // Restores the application's windows when they are minimised.
    virtual void RestoreApplication() = 0;
    // The Windows display language (a LANGID) and, chosen by it or the setting "Language", the
    // language of the built-in pictures (language/language.h), told before any picture is shown.
    virtual std::uint16_t DisplayLanguage() = 0;
    virtual void SetLanguage(int language) = 0;
    // Ends the kiosk in order (see IProcess::Terminate): returns at once, the end comes once the
    // current handler and every nested message loop have been left.
    virtual void Terminate() = 0;
};

// How long an error box stays before it closes by itself: long enough for a person in front of
// the kiosk to read it, short enough that an unattended kiosk never waits on it for long.
inline constexpr int kErrorBoxSeconds = 30;

// The hub's own timers (IKioskTimers), after those of unattended calling (1 to 4).
inline constexpr int kTimerNobody = 5;       // the end of the "Nobody is available" picture
inline constexpr int kTimerOpeningHours = 6; // the next opening or closing
static_assert(kTimerNobody > kTimerNotReady && kTimerNobody > kTimerAbook && kTimerNobody > kTimerReconnect &&
                  kTimerNobody > kTimerCallSequence,
              "one number per timer: the hub's come after unattended calling's");

// KioskMain is defined in three files, one concern each; unattended calling is a class of its own
// that KioskMain owns and forwards to:
//   kiosk.cpp          construction, window lifecycle (FormCreate, FormShow), call state, relayed
//                      commands, the configurator, timers and the application's error handler
//   kiosk_events.cpp   the conferencing control's events: HandleControlEvent and the Parlex* handlers
//   kiosk_calling.cpp  operator calls: CallOrReject, CallOperator, CorrectUserID, SendWarningMsg
//   kiosk_session.cpp  Windows around the kiosk: the session's end, sleep and resume, a changed
//                      screen, remote connections, the display kept on (decisions in session/)
//   unattended.h/.cpp  UnattendedCalling: calling on until someone answers, reconnecting, asking
//                      again for an address book that does not come
class KioskMain : private IUnattendedHost {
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
        IExecutionState& power;
        // The PIN prompt before the configurator, and the clock of its lockout.
        IPinPromptPort& pinPrompt;
        IMonotonicClock& ticks;
        // The organisation's policy keys; none: the kiosk's own settings only.
        IPolicyStore* policies = nullptr;
    };

    // `options` come from the start-up switch ("-call", "-config"); see StartOptionsFor.
    explicit KioskMain(Deps deps, StartOptions options = {});

    // FormCreate: loads the settings and the configured pictures.
    void FormCreate();
    // FormShow, after the window covers the screen.
    void FormShow();

    void SetControl(IConferencingControl* control) { control_ = control; }
    // Without timers (null) the kiosk neither calls on, nor reconnects, nor asks again for the
    // address book by itself.
    void SetTimers(IKioskTimers* timers) {
        timers_ = timers;
        unattended_.SetTimers(timers);
    }
    // A timer of IKioskTimers has fired. Errors are contained and logged.
    void OnTimer(int id) noexcept;

    // Dispatches one control event (arguments in documented order). Errors are contained.
    // Returns false for an event the kiosk does not bind.
    bool HandleControlEvent(int dispid, const std::vector<EventArg>& args) noexcept;

    // Relayed commands.
    void WMKioskCall();
    void WMKioskHangUp();
    void WMKioskConfig();
    // The system's clock or time zone has changed: the opening hours are looked at again.
    void TimeChanged() noexcept;
    // Ends the kiosk (IKioskView::Terminate). Ending wins: a configurator left with OK after it
    // stores its settings but restarts nothing, and no configurator opens any more.
    void WMKioskTerminate();

    // An event of the Windows session (WM_ENDSESSION, WM_POWERBROADCAST, WM_WTSSESSION_CHANGE,
    // WM_DISPLAYCHANGE, WM_DPICHANGED), as session/windows_session.h says what it means: carried out
    // in kiosk_session.cpp. Errors are contained and logged. A session that ends is logged and left
    // through the orderly exit.
    void WindowsSessionEvent(const SessionReaction& reaction) noexcept;

    // The call button's click.
    void imgCallOrRejectClick();
    // The configurator's shortcut: opens it once the control has started, unless "Configurator
    // Shortcut" is 0.
    void actConfiguratorExecute();
    // Logs "OnAppException: " and the message, and shows it unless an error box is open already.
    void AppException(const std::wstring& message);
    // Once the message loop runs: one box with every error that start-up found (each was logged
    // when it was found), so that no box stands before the control is hosted and connecting.
    void ShowStartupErrors();
    // Logs a start-up error at once and keeps it for ShowStartupErrors.
    void StartupError(const std::wstring& message);

    void WriteLog(const std::wstring& message) noexcept { log_.Write(message); }
    // Sees every line of the session log, written or not (the Event Log's events); null: none.
    void SetLogObserver(ILogObserver* observer) { log_.SetObserver(observer); }

    // State, for the window and the application.
    TCallState CallState() const override { return callState_; }
    // What a touch on the call button does now, and its name for assistive technology in the
    // visitor's language; both change with the pictures (IKioskView::ShowStatePictures).
    ButtonFace CallButtonFace() const { return FaceOf(callState_, closed_, nobodyShown_); }
    std::wstring CallButtonName() const;
    // The visitor's language (language/language.h).
    int Language() const { return language_; }
    // Outside the opening hours.
    bool Closed() const { return closed_; }
    // The chat overlays alive; their windows report their end here.
    ChatOverlays& ChatOverlayBoard() { return chatOverlays_; }

    // State that tests read.
    bool Started() const { return started_; }
    bool ErrorBoxOpen() const { return errorBoxOpen_; }
    const TMarkupConfig& Config() const { return config_; }
    const TExtendedConfig& ExtendedConfig() const { return extConfig_; }
    const std::wstring& LoginedUserID() const { return loginedUserId_; }
    bool CallingOn() const { return unattended_.CallingOn(); }

private:
    IConferencingControl& Control() override;
    void SetCallState(TCallState state);
    // The pictures of the state and the button's face, shown now.
    void ShowPictures();
    // Opening hours: whether the kiosk is open now, and the timer to the next change.
    void CheckOpeningHours();
    // "Nobody is available" on the button for "No operator seconds" (when the kiosk is idle).
    void NobodyAnswered() override;
    void EndNobody();
    // At most one error box at a time, each closing by itself: a kiosk has nobody to press OK.
    // A box asked for while one is open is not shown (the error is in the log already).
    void ShowErrorBox(const std::wstring& message);
    // Opens the configurator over the main window unless one is open already or the program is
    // ending; after OK the program restarts (the request is carried out after the loops end).
    void ShowConfigurator();
    // When a configurator PIN is set, asks for it (PinPrompt); true when the configurator may open.
    bool PinAllowsConfigurator();
    void ProtectStoredPassword(const std::wstring& password);
    // The layout for a screen of this size, computed and handed to the window: at start and
    // whenever the screen changes.
    void LayOut(int screenWidth, int screenHeight);
    // Lays the window out again when the screen's size is no longer the layout's; logs the size.
    void CheckLayout();
    void LoadImages();
    bool CheckFile(const std::wstring& path);
    void ContainEventError(const std::wstring& message) noexcept;
    // ShowPromo with the kiosk's settings, layout and configurator gate.
    void StartPromo(bool show);
    // The configurator due at this start (first start, "-config") closed without a restart.
    void ConfiguratorDueDone();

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
    void ParlexConferenceCreated(const std::wstring& details);
    void ParlexInviteReceived(const std::wstring& details);
    // Remembers the other side of the call now starting (a bare name completed), for the chat rule.
    void CallPeerIs(const std::wstring& peerId);
    void ParlexIncomingRequestToPodiumAnswered(const std::wstring& details);
    void ParlexRecordRequest(const std::wstring& details);
    void ParlexIncomingChatMessage(const std::wstring& prefix, const std::wstring& peerId,
                                   const std::wstring& peerDn, const std::wstring& message);
    void LogDetails(const std::wstring& eventName, const std::wstring& details);
    void SendLayoutSettings();

    // Operator calls (kiosk_calling.cpp).
    void CallOrReject();
    void CallOperator();
    std::wstring CorrectUserID(const std::wstring& userId) const override;
    void SendWarningMsg(const std::wstring& message) override;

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
    bool configuratorOpen_ = false; // the PIN prompt before it counts as open
    bool restartRequested_ = false;
    bool terminateRequested_ = false;
    std::wstring loginedUserId_;
    // The other side of the current call, or else of the last one ("" before the first call).
    std::wstring callPeer_;
    SessionLog log_;
    ChatOverlays chatOverlays_;
    TExtendedConfig extConfig_;
    UnattendedCalling unattended_;
    IKioskTimers* timers_ = nullptr;
    OpeningHours hours_;
    bool closed_ = false;
    bool nobodyShown_ = false;
    int language_ = kEnglish;
    DisplayKeeper display_;
    PinLockout pinLockout_;
};

// Text of the login error box for codes 1 to 8; empty for every other code (kiosk_events.cpp).
std::wstring LoginErrorText(std::int64_t code);

} // namespace kiosk
