/*
 * Decides when the kiosk is started, ended or left alone, without touching a process or window
 * itself. Check takes the time and what was observed, and returns an action, log lines and the
 * delay until the next check; the other calls tell the policy what happened in between. Its cases
 * go by precedence: session ending, paused, window present, process without window, nothing
 * running. A lost kiosk passes through Disappeared, which sets the earliest restart time that
 * later checks wait for. LogEvents reads some of the log lines, so their wording matters beyond
 * the log.
 */
#include "guard/guard.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace kiosk::guard {

GuardSwitch ParseGuardSwitch(const std::vector<std::wstring>& args) {
    if (args.empty()) return GuardSwitch::None;
    // Only the first argument counts, in upper or lower case; further ones are ignored.
    const std::wstring arg = TrimControl(AsciiLower(args.front()));
    if (arg == L"-stop") return GuardSwitch::Stop;
    if (arg == L"-resume") return GuardSwitch::Resume;
    return GuardSwitch::None;
}

unsigned GuardSwitchMessage(GuardSwitch sw) {
    switch (sw) {
    case GuardSwitch::Stop: return kWmGuardStop;
    case GuardSwitch::Resume: return kWmGuardResume;
    case GuardSwitch::None: break;
    }
    return 0;
}

GuardTimings TimingsForHangTimeout(std::uint32_t seconds) {
    GuardTimings t;
    // Values outside 5 to 3600 s are pulled to the nearer end. 5 s gives a probe interval of 1250
    // ms and a probe timeout of 1000 ms; at 60 s the upper bounds apply, 10000 and 5000 ms.
    const std::int64_t s = std::clamp<std::int64_t>(seconds, 5, 3600);
    t.hangTimeoutMs = s * 1000;
    // A few questions within the timeout, so that a hang is seen close to it; at most one each
    // 10 s while all is well.
    t.probeIntervalMs = std::min<std::int64_t>(10000, t.hangTimeoutMs / 4);
    t.probeTimeoutMs = std::min<std::int64_t>(5000, t.hangTimeoutMs / 5);
    return t;
}

std::wstring ExitCodeText(std::uint32_t code) {
    // Small codes stay decimal, so 3 gives "3"; large ones such as 3221225477 turn into the
    // familiar form "0xC0000005".
    if (code < 0x10000) return Dec(code);
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(code));
    return text;
}

namespace {

std::wstring Seconds(std::int64_t ms) { return Dec((ms + 500) / 1000) + L" s"; }

std::wstring PidList(const std::vector<std::uint32_t>& pids) {
    std::wstring text;
    for (std::uint32_t pid : pids) text += (text.empty() ? L"" : L", ") + Dec(pid);
    return text;
}

} // namespace

GuardPolicy::GuardPolicy(GuardTimings timings) : t_(std::move(timings)) {
    // BackOff takes the size less one as its last index, so the list must hold at least one delay.
    if (t_.backOffMs.empty()) t_.backOffMs.push_back(t_.goneGraceMs);
}

std::int64_t GuardPolicy::BackOff() const {
    // The last delay repeats: with three entries, failures_ of 0, 1 and 2 pick one each, and any
    // higher count picks the third.
    const size_t i = std::min<size_t>(static_cast<size_t>(failures_), t_.backOffMs.size() - 1);
    return t_.backOffMs[i];
}

// Begins the wait for a restart. The delay follows failures_ as it stands now, so a later increase
// affects only the next wait. Both process ids are cleared here, so the caller has to put them
// into its texts and actions beforehand.
void GuardPolicy::Disappeared(std::int64_t now, GuardDecision& d, const std::wstring& why) {
    goneSince_ = now;
    notBefore_ = now + BackOff();
    d.log.push_back(why + L"; restart in " + Seconds(BackOff()) + L" unless it comes back");
    knownPid_ = 0;
    startedPid_ = 0;
}

GuardDecision GuardPolicy::Check(std::int64_t now, const Observation& seen) {
    GuardDecision d;
    std::int64_t next = t_.probeIntervalMs;
    // Can only bring the next check forward: with 10000 ms planned, a time 3000 ms away gives
    // 3000, one already past gives 0, and one 20000 ms away changes nothing.
    auto wakeAt = [&](std::int64_t at) { next = std::clamp<std::int64_t>(at - now, 0, next); };

    if (sessionEnd_ != SessionEnd::None) {
        // The session is ending (or may be): whatever the kiosk does, nothing is started.
        d.nextCheckMs = next;
        return d;
    }

    if (paused_) {
        if (seen.windowPid == 0 && seen.kioskPids.empty()) {
            // The kiosk being ended may still show its window for a while. Only a window seen
            // after a check that found no kiosk at all counts as a new one and lifts the pause.
            pausedSawNoKiosk_ = true;
        } else if (seen.windowPid != 0 && pausedSawNoKiosk_) {
            paused_ = false;
            d.log.push_back(L"A kiosk window appeared (process " + Dec(seen.windowPid) + L"): guarding again");
        }
        if (paused_) {
            d.nextCheckMs = next;
            return d;
        }
    }

    if (seen.windowPid != 0) {
        // A window ends every wait for a start or restart, also when the kiosk came back without
        // the guard's help.
        initial_ = false;
        startedPid_ = 0;
        goneSince_.reset();
        notBefore_.reset();
        windowlessSince_.reset();
        if (seen.windowPid != knownPid_) {
            d.log.push_back(knownPid_ ? L"The kiosk window now belongs to process " + Dec(seen.windowPid) +
                                            L" (was " + Dec(knownPid_) + L")"
                                      : L"Kiosk window found, process " + Dec(seen.windowPid));
            knownPid_ = seen.windowPid;
            // Silence and running time belong to one process; a new one must not inherit them.
            silentSince_.reset();
            upSince_.reset();
        }
        if (seen.windowAnswers) {
            if (silentSince_) d.log.push_back(L"The kiosk (process " + Dec(knownPid_) + L") answers again");
            silentSince_.reset();
            if (!upSince_) upSince_ = now;
            // Only unbroken answering counts, since silence clears upSince_. Until then the count
            // stays, so a kiosk that keeps failing soon after its start does not return to the
            // first delay.
            if (failures_ > 0 && now - *upSince_ >= t_.stableAfterMs) {
                failures_ = 0;
                d.log.push_back(L"The kiosk has run for " + Seconds(now - *upSince_) + L": restart back-off reset");
            }
        } else {
            upSince_.reset();
            if (!silentSince_) {
                silentSince_ = now;
                d.log.push_back(L"The kiosk window (process " + Dec(knownPid_) + L") does not answer");
            }
            if (now - *silentSince_ >= t_.hangTimeoutMs) {
                d.action = GuardAction::EndKiosk;
                d.pids = {knownPid_};
                d.log.push_back(L"The kiosk (process " + Dec(knownPid_) + L") has not answered for " +
                                Seconds(now - *silentSince_) + L": ending it");
                silentSince_.reset();
                // The wait starts now, before the process is known to have ended. A window still
                // there at the next check is taken as newly found and has the full hangTimeoutMs
                // again.
                Disappeared(now, d, L"Hung kiosk ended");
                wakeAt(*notBefore_);
            } else {
                wakeAt(*silentSince_ + t_.hangTimeoutMs);
            }
        }
        d.nextCheckMs = next;
        return d;
    }

    // Without a window neither answering nor silence can go on; a later window starts both afresh.
    upSince_.reset();
    silentSince_.reset();
    if (startedPid_) wakeAt(now + t_.startupProbeMs); // look for the started kiosk's window soon

    if (!seen.kioskPids.empty()) {
        // A kiosk process without its window: one that is starting, relaying a switch, or stuck
        // before its window exists. Never start a second kiosk beside it.
        if (!windowlessSince_) windowlessSince_ = now;
        if (now - *windowlessSince_ >= t_.hangTimeoutMs) {
            d.action = GuardAction::EndKiosk;
            d.pids = seen.kioskPids;
            d.log.push_back(L"Kiosk process " + PidList(seen.kioskPids) + L" has had no window for " +
                            Seconds(now - *windowlessSince_) + L": ending it");
            windowlessSince_.reset();
            // Keeps the next start from passing as the first one, which would skip the back-off.
            initial_ = false;
            Disappeared(now, d, L"Kiosk without window ended");
            wakeAt(*notBefore_);
        } else {
            wakeAt(*windowlessSince_ + t_.hangTimeoutMs);
        }
        d.nextCheckMs = next;
        return d;
    }
    windowlessSince_.reset();

    // The first start, or the first after -resume, happens at once: no back-off, and failures_ is
    // not raised.
    if (initial_) {
        initial_ = false;
        d.action = GuardAction::StartKiosk;
        d.log.push_back(L"No kiosk is running: starting it");
        d.nextCheckMs = next;
        return d;
    }

    // Only the check that first misses the kiosk sets the wait; later ones must not push it back.
    // The reason logged depends on whether a window, only a started process, or neither was known.
    if (!goneSince_) {
        if (knownPid_)
            Disappeared(now, d, L"The kiosk window (process " + Dec(knownPid_) + L") is gone");
        else if (startedPid_)
            Disappeared(now, d, L"Kiosk process " + Dec(startedPid_) + L" ended before its window was seen");
        else
            Disappeared(now, d, L"No kiosk is running");
    }
    // Found gone at 1000 ms with a delay of 5000 ms, the kiosk is restarted by the first check at
    // 6000 ms or later.
    if (now >= *notBefore_) {
        // Counted before the start has proved itself; a stable run or -resume sets it back to 0.
        ++failures_;
        d.action = GuardAction::StartKiosk;
        d.log.push_back(L"The kiosk has been gone for " + Seconds(now - *goneSince_) + L": restarting it (restart " +
                        Dec(failures_) + L" in a row)");
        // If this start is lost too, the next check has to begin a new wait, with the delay for
        // the raised count.
        goneSince_.reset();
        notBefore_.reset();
    } else {
        wakeAt(*notBefore_);
    }
    d.nextCheckMs = next;
    return d;
}

std::vector<std::wstring> GuardPolicy::Started(std::int64_t, std::uint32_t pid) {
    // Lets Check look for the window within startupProbeMs, and name this process if it ends
    // before showing one.
    startedPid_ = pid;
    knownPid_ = 0;
    return {L"Kiosk started, process " + Dec(pid)};
}

std::vector<std::wstring> GuardPolicy::StartFailed(std::int64_t now, const std::wstring& error) {
    GuardDecision d;
    d.log.push_back(L"Cannot start the kiosk: " + error);
    // Sets the restart time, so the next attempt waits for the back-off instead of following at
    // the next check.
    Disappeared(now, d, L"No kiosk is running");
    ++failures_;
    return d.log;
}

std::vector<std::wstring> GuardPolicy::KioskExited(std::int64_t, std::uint32_t pid, std::uint32_t exitCode) {
    return {L"Kiosk process " + Dec(pid) + L" ended with exit code " + ExitCodeText(exitCode)};
}

// Drops all waits and process ids along with the pause, so that guarding later starts from what it
// sees then.
std::vector<std::wstring> GuardPolicy::TerminateAnnounced(std::int64_t) {
    paused_ = true;
    pausedSawNoKiosk_ = false;
    goneSince_.reset();
    notBefore_.reset();
    silentSince_.reset();
    windowlessSince_.reset();
    upSince_.reset();
    knownPid_ = 0;
    startedPid_ = 0;
    return {L"The kiosk is ended by -terminate: it is not restarted until \"VeltraneKioskGuard.exe -resume\""};
}

std::vector<std::wstring> GuardPolicy::SessionEndQueried(std::int64_t) {
    // An end already confirmed is not turned back into a question; only SessionEnded with ending
    // false lifts it.
    if (sessionEnd_ == SessionEnd::Ending) return {};
    sessionEnd_ = SessionEnd::Queried;
    return {L"Windows asks to end the session: no kiosk is started until it is decided"};
}

std::vector<std::wstring> GuardPolicy::SessionEnded(std::int64_t, bool ending) {
    if (ending) {
        sessionEnd_ = SessionEnd::Ending;
        return {L"Windows is ending the session: no kiosk is started any more"};
    }
    if (sessionEnd_ == SessionEnd::None) return {};
    sessionEnd_ = SessionEnd::None;
    // What happened meanwhile is judged afresh: a kiosk gone now is gone from this check on.
    goneSince_.reset();
    notBefore_.reset();
    return {L"Windows has cancelled the end of the session: guarding the kiosk again"};
}

std::vector<std::wstring> GuardPolicy::Resume(std::int64_t) {
    const bool was = paused_;
    paused_ = false;
    // Makes the next Check start a missing kiosk at once instead of waiting. sessionEnd_ is left
    // alone, so nothing starts while the session is ending.
    initial_ = true;
    failures_ = 0;
    goneSince_.reset();
    notBefore_.reset();
    silentSince_.reset();
    windowlessSince_.reset();
    return {was ? L"Resumed by -resume: guarding the kiosk again" : L"-resume: guarding already; restart back-off reset"};
}

} // namespace kiosk::guard
