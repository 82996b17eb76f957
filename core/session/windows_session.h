#pragma once
// What the kiosk does when Windows itself changes around it: the session ends (shutdown, restart
// for updates, logoff), the machine sleeps and wakes, the screen changes its size or pixel density,
// a remote connection takes the session or gives it back, and the power plan would blank the
// display in the middle of a call. The hub (KioskMain) asks here what each event means and carries
// it out; the display is kept on through the IExecutionState port.
#include <cstdint>
#include <string>

#include "base/session_log.h"

namespace kiosk {

// The Windows event codes the kiosk reacts to, as Windows documents them (WM_POWERBROADCAST's
// wParam, WM_WTSSESSION_CHANGE's wParam). Named here so that the decisions need no <windows.h>.
namespace power_event {
inline constexpr unsigned kSuspend = 0x0004;          // PBT_APMSUSPEND
inline constexpr unsigned kResumeSuspend = 0x0007;    // PBT_APMRESUMESUSPEND (after a person's input)
inline constexpr unsigned kPowerStatusChange = 0x000A; // PBT_APMPOWERSTATUSCHANGE
inline constexpr unsigned kResumeAutomatic = 0x0012;  // PBT_APMRESUMEAUTOMATIC (every wake)
inline constexpr unsigned kPowerSettingChange = 0x8013; // PBT_POWERSETTINGCHANGE
} // namespace power_event

namespace session_change {
inline constexpr unsigned kConsoleConnect = 0x1;    // WTS_CONSOLE_CONNECT
inline constexpr unsigned kConsoleDisconnect = 0x2; // WTS_CONSOLE_DISCONNECT
inline constexpr unsigned kRemoteConnect = 0x3;     // WTS_REMOTE_CONNECT
inline constexpr unsigned kRemoteDisconnect = 0x4;  // WTS_REMOTE_DISCONNECT
inline constexpr unsigned kSessionLogon = 0x5;      // WTS_SESSION_LOGON
inline constexpr unsigned kSessionLogoff = 0x6;     // WTS_SESSION_LOGOFF
inline constexpr unsigned kSessionLock = 0x7;       // WTS_SESSION_LOCK
inline constexpr unsigned kSessionUnlock = 0x8;     // WTS_SESSION_UNLOCK
inline constexpr unsigned kRemoteControl = 0x9;     // WTS_SESSION_REMOTE_CONTROL
} // namespace session_change

// What the kiosk does about one event of the Windows session.
struct SessionReaction {
    std::wstring log;         // the session log's line; empty: nothing is logged
    bool checkLayout = false; // the screen may be another now: lay the window out again if its size changed
    bool connectNow = false;  // woken from sleep: a control that is not ready connects at once
    bool leave = false;       // the session ends: the kiosk leaves through its orderly exit
    bool operator==(const SessionReaction&) const = default;
};

// WM_ENDSESSION: `ending` is its wParam (false: the end that was asked about has been cancelled).
// (WM_QUERYENDSESSION is always answered yes and needs no reaction: a kiosk never holds Windows up.)
SessionReaction EndSessionReaction(bool ending);
// WM_POWERBROADCAST with its event code. Codes the kiosk has no use for give an empty reaction.
SessionReaction PowerReaction(unsigned event);
// WM_WTSSESSION_CHANGE with its change code. A connection (console or remote) is followed by the
// same layout check as a changed screen: the session now shows on another screen.
SessionReaction SessionChangeReaction(unsigned change);
// WM_DISPLAYCHANGE and WM_DPICHANGED.
SessionReaction DisplayChangeReaction();
SessionReaction DpiChangeReaction(unsigned dpi);

// The line after a layout check: the screen's size and orientation, and whether the window was laid
// out again.
std::wstring ScreenCheckLine(int width, int height, bool laidOutAgain);

inline constexpr wchar_t kSessionEndingLine[] = L"Windows is ending the session";

// SetThreadExecutionState as the kiosk uses it (win32/system/execution_state.*).
class IExecutionState {
public:
    virtual ~IExecutionState() = default;
    // true: the display and the system are required until this is called with false
    // (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED); false: nothing is required any
    // more (ES_CONTINUOUS alone). False when Windows refused.
    virtual bool KeepDisplayOn(bool on) = 0;
};

// Keeps the display (and the system) on while a call is being placed or runs, or all the time with
// "Keep Display On" = 1, so that the power plan's display timeout never blanks a conversation.
// Asks the port only when what is needed changes; logs the setting's request and a refusal.
class DisplayKeeper {
public:
    DisplayKeeper(IExecutionState& port, SessionLog& log) : port_(port), log_(log) {}

    // "Keep Display On": nonzero keeps the display on for as long as the kiosk runs.
    void SetAlways(std::uint32_t keepDisplayOn);
    // A call is being placed or runs (the hub knows which call states that means).
    void SetCallInProgress(bool inCall);
    // The kiosk is ending: nothing is required any more, whatever comes after.
    void Release();

    bool Kept() const { return kept_; }

private:
    void Update();

    IExecutionState& port_;
    SessionLog& log_;
    bool always_ = false;
    bool inCall_ = false;
    bool released_ = false;
    bool kept_ = false;
    bool refusalLogged_ = false;
};

} // namespace kiosk
