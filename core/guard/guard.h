#pragma once
// The guard's decisions: when to start the kiosk, when a kiosk counts as dead or hung, how restarts
// back off, and what is logged. Driven by observations of the kiosk and a millisecond clock; the
// Windows side (app/guard_main.cpp) only observes, starts, ends and writes the log.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiosk::guard {

inline constexpr wchar_t kGuardWindowClass[] = L"VeltraneKioskGuard";
// The guard's hidden top-level window, there to hear of the session's end (a message-only window
// never receives WM_QUERYENDSESSION or WM_ENDSESSION).
inline constexpr wchar_t kGuardSessionWindowClass[] = L"VeltraneKioskGuardSession";
inline constexpr wchar_t kKioskExeName[] = L"VeltraneKiosk.exe";

// Messages to the guard's message-only window (wParam and lParam 0 unless said).
inline constexpr unsigned kWmGuardStop = 0x0401;
inline constexpr unsigned kWmGuardResume = 0x0402;
// Sent by a kiosk start that relays "-terminate", before it relays it: the kiosk ends on purpose.
inline constexpr unsigned kWmGuardKioskTerminating = 0x0403;

enum class GuardSwitch { None, Stop, Resume };
// Only the first argument counts; letter case and surrounding blanks are ignored.
GuardSwitch ParseGuardSwitch(const std::vector<std::wstring>& args);
unsigned GuardSwitchMessage(GuardSwitch sw);

struct GuardTimings {
    std::int64_t goneGraceMs = 5000;      // a window gone this long (and no kiosk process) is a death
    std::int64_t hangTimeoutMs = 60000;   // a window that does not answer this long is a hang
    std::int64_t probeIntervalMs = 10000; // how often a healthy kiosk is asked whether it answers
    std::int64_t probeTimeoutMs = 5000;   // how long one such question may wait for the answer
    std::int64_t startupProbeMs = 1000;   // how often a started kiosk is looked for until its window shows
    std::int64_t stableAfterMs = 600000;  // answering this long resets the back-off
    // Delay before the 1st, 2nd, 3rd and later restart in a row; the first equals the grace.
    std::vector<std::int64_t> backOffMs{5000, 30000, 120000};
};

// Timings with the hang timeout of the "Guard Hang Timeout" setting (seconds, brought into 5..3600).
GuardTimings TimingsForHangTimeout(std::uint32_t seconds);

// What the guard sees of the kiosk at one moment.
struct Observation {
    std::uint32_t windowPid = 0;            // process of the kiosk main window; 0 when there is none
    bool windowAnswers = false;             // the window answered a message in time
    std::vector<std::uint32_t> kioskPids;   // running kiosk processes, the window's included
};

enum class GuardAction { None, StartKiosk, EndKiosk };

struct GuardDecision {
    GuardAction action = GuardAction::None;
    std::vector<std::uint32_t> pids;   // the processes to end (EndKiosk)
    std::vector<std::wstring> log;     // lines for the guard's log, in order
    std::int64_t nextCheckMs = 0;      // when Check wants to run again, counted from now
};

class GuardPolicy {
public:
    explicit GuardPolicy(GuardTimings timings = {});

    // The one decision step. `now` is a monotonic millisecond count.
    GuardDecision Check(std::int64_t now, const Observation& seen);

    // Outcome of a StartKiosk decision.
    std::vector<std::wstring> Started(std::int64_t now, std::uint32_t pid);
    std::vector<std::wstring> StartFailed(std::int64_t now, const std::wstring& error);
    // A watched kiosk process has ended with this exit code.
    std::vector<std::wstring> KioskExited(std::int64_t now, std::uint32_t pid, std::uint32_t exitCode);
    // The kiosk is being ended by "-terminate": no restart until Resume (or until a kiosk window
    // shows up again after it was gone, started by hand).
    std::vector<std::wstring> TerminateAnnounced(std::int64_t now);
    // "-resume": guarding again, a missing kiosk is started at once and the back-off starts anew.
    std::vector<std::wstring> Resume(std::int64_t now);

    // Windows asks whether the session may end (WM_QUERYENDSESSION): nothing is started until
    // WM_ENDSESSION says, so that a kiosk that leaves for the session's end is not replaced.
    std::vector<std::wstring> SessionEndQueried(std::int64_t now);
    // WM_ENDSESSION. `ending`: the session ends and no kiosk is started any more; otherwise the end
    // was cancelled and guarding goes on by the usual rules.
    std::vector<std::wstring> SessionEnded(std::int64_t now, bool ending);

    bool Paused() const { return paused_; }
    bool SessionEnding() const { return sessionEnd_ != SessionEnd::None; }
    int RestartsInARow() const { return failures_; }

private:
    std::int64_t BackOff() const;
    void Disappeared(std::int64_t now, GuardDecision& d, const std::wstring& why);

    enum class SessionEnd { None, Queried, Ending };

    GuardTimings t_;
    SessionEnd sessionEnd_ = SessionEnd::None;
    bool paused_ = false;
    bool pausedSawNoKiosk_ = false;
    bool initial_ = true;                       // nothing seen or started yet: start at once
    int failures_ = 0;                          // restarts in a row without a stable run
    std::uint32_t knownPid_ = 0;                // process of the window last seen
    std::optional<std::int64_t> goneSince_;     // window missing since
    std::optional<std::int64_t> notBefore_;     // earliest next start
    std::optional<std::int64_t> silentSince_;   // window not answering since
    std::optional<std::int64_t> windowlessSince_; // kiosk processes without a window since
    std::optional<std::int64_t> upSince_;       // window answering since
    std::uint32_t startedPid_ = 0;
};

// Log line text of an exit code: decimal for small codes, hexadecimal for status codes.
std::wstring ExitCodeText(std::uint32_t code);

} // namespace kiosk::guard
