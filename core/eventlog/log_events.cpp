/*
 * Turns session-log lines into events by their wording. Map takes the first branch that fits a
 * line and either reports an event or keeps something for a later one: the account tried, the call
 * that rings, the guard's reason, back-off and exit code. The texts matched here are a contract
 * with the code that writes the lines: a line reworded there loses its event without any error. A
 * ringing call is closed by a change of state or by the next call.
 */
#include "eventlog/log_events.h"

#include "base/json_text.h"
#include "base/text.h"
#include "kiosk/kiosk.h"
#include "session/windows_session.h"

namespace kiosk::eventlog {

namespace {

bool StartsWith(const std::wstring& text, std::wstring_view prefix) { return text.starts_with(prefix); }

// The caller must have checked the prefix first: substr throws when the text is shorter than it.
std::wstring After(const std::wstring& text, std::wstring_view prefix) { return text.substr(prefix.size()); }

bool EndsWith(const std::wstring& text, std::wstring_view suffix) { return text.ends_with(suffix); }

// The number after `name` ("newState=3 (Normal)"), if one follows it.
std::optional<long long> NumberAfter(const std::wstring& text, std::wstring_view name) {
    // The first place where the name occurs counts: "newState=-1" gives -1, and reading stops at
    // the first character that is no digit.
    const std::size_t at = text.find(name);
    if (at == std::wstring::npos) return std::nullopt;
    std::size_t i = at + name.size();
    const std::size_t begin = i;
    if (i < text.size() && text[i] == L'-') ++i;
    while (i < text.size() && text[i] >= L'0' && text[i] <= L'9') ++i;
    if (i == begin || (i == begin + 1 && text[begin] == L'-')) return std::nullopt;
    try {
        // stoll throws when the digits do not fit a long long; such a value counts as no number.
        return std::stoll(text.substr(begin, i - begin));
    } catch (...) {
        return std::nullopt;
    }
}

// Rounds to the nearest second: 1499 ms gives 1, 1500 ms gives 2.
std::wstring Seconds(std::int64_t ms) { return Dec((ms + 500) / 1000); }

// The control's states that count for calls.
constexpr long long kStateWait = 4;
constexpr long long kStateConference = 5;

} // namespace

std::wstring CallRuleName(TCallToType rule) {
    switch (rule) {
    case ctUser: return L"One user";
    case ctUsersList: return L"List of users";
    case ctAB: return L"Address book user";
    }
    // A value without a case of its own is shown by its number, so the event still names a rule.
    return L"Rule " + Dec(static_cast<int>(rule));
}

void LogEvents::KioskStarted(const std::wstring& version, std::uint32_t pid) {
    reporter_.Report(id::KioskStarted, {version, Dec(pid)});
}

void LogEvents::OnLogLine(const std::wstring& message) noexcept {
    try {
        Map(message);
    } catch (...) {
        // A line that cannot be read is no event; the log line itself is written as ever.
    }
}

void LogEvents::Map(const std::wstring& line) {
    // The kiosk: the control's connection and login (kiosk_events.cpp).
    if (StartsWith(line, L"OnServerConnected: ")) {
        reporter_.Report(id::Connected, {After(line, L"OnServerConnected: ")});
    } else if (StartsWith(line, L"Try login: ")) {
        // No event yet: the name is kept for an OnLogin line whose JSON gives no peerId.
        account_ = After(line, L"Try login: ");
    } else if (StartsWith(line, L"OnLogin: ")) {
        std::wstring account = GetJsonValue(After(line, L"OnLogin: "), L"peerId");
        reporter_.Report(id::LoggedIn, {account.empty() ? account_ : account});
    } else if (StartsWith(line, L"OnServerDisconnected: ")) {
        reporter_.Report(id::ConnectionLost, {L"server connection", After(line, L"OnServerDisconnected: ")});
    } else if (StartsWith(line, L"OnLogout: ")) {
        reporter_.Report(id::ConnectionLost, {L"login", After(line, L"OnLogout: ")});
    } else if (StartsWith(line, L"OnXLoginError: ")) {
        const auto code = NumberAfter(line, L"errorCode=");
        // Without a readable code the line is dropped, as the event would have nothing to tell
        // failures apart by.
        if (!code) return;
        std::wstring text = LoginErrorText(*code);
        reporter_.Report(id::LoginFailed, {Dec(*code), text.empty() ? L"no text for this code" : text});
    } else if (StartsWith(line, L"OnXChangeState: ")) {
        if (const auto state = NumberAfter(line, L"newState=")) StateChanged(*state);
    // Readiness (unattended.cpp).
    } else if (StartsWith(line, L"Not ready: ")) {
        const std::wstring rest = After(line, L"Not ready: ");
        // Searched from the end, because the reason may hold " for " itself: "waiting for login
        // for 30 s" is split into "waiting for login" and "30 s".
        const std::size_t cut = rest.rfind(L" for ");
        if (cut == std::wstring::npos) reporter_.Report(id::NotReady, {rest, L""});
        else reporter_.Report(id::NotReady, {rest.substr(0, cut), rest.substr(cut + 5)});
    } else if (StartsWith(line, L"Ready again")) {
        reporter_.Report(id::ReadyAgain);
    // Calls (kiosk_calling.cpp, unattended.cpp: the manager's notices).
    } else if (StartsWith(line, L"\"") && EndsWith(line, L"\" call to \"\": No available operators")) {
        reporter_.Report(id::NoOperator, {rule_});
    } else if (StartsWith(line, L"\"") && EndsWith(line, L"\"") && line.rfind(L"\" calling to \"") != std::wstring::npos) {
        // 14 is the length of the text searched for, both quotes included. In "A" calling to "Bob"
        // it is found at 2, so the name starts at 16 and runs for 20 - 1 - 16 = 3 characters, up
        // to the closing quote.
        const std::size_t at = line.rfind(L"\" calling to \"") + 14;
        if (ringing_) CallEnded(false); // a call replaced by the next one was not answered
        ringing_ = Ringing{line.substr(at, line.size() - 1 - at), clock_.NowMs()};
        reporter_.Report(id::CallPlaced, {rule_, ringing_->called});
    // Settings and policies (configurator.cpp, kiosk.cpp), boxes and crashes.
    } else if (StartsWith(line, L"Settings changed: ")) {
        reporter_.Report(id::SettingsStored, {After(line, L"Settings changed: ")});
    } else if (StartsWith(line, L"Settings set by policy: ")) {
        reporter_.Report(id::PoliciesApplied, {After(line, L"Settings set by policy: ")});
    } else if (StartsWith(line, L"Error box: ")) {
        reporter_.Report(id::ErrorShown, {After(line, L"Error box: ")});
    } else if (StartsWith(line, L"Unhandled exception ")) {
        const std::wstring rest = After(line, L"Unhandled exception ");
        // CrashLogLine puts "; " between the exception code and the fate of the dump. For a
        // written dump only the path is kept; otherwise the whole remark with its error goes into
        // the event.
        const std::size_t semi = rest.find(L"; ");
        if (semi == std::wstring::npos) return;
        std::wstring dump = rest.substr(semi + 2);
        if (StartsWith(dump, L"crash dump written to ")) dump = After(dump, L"crash dump written to ");
        reporter_.Report(id::Crashed, {rest.substr(0, semi), dump});
    } else if (line == kSessionEndingLine) {
        // Only the bare line is the kiosk's. The guard's goes on with a colon and so falls through
        // to the next branch.
        reporter_.Report(id::KioskSessionEnding, {L"WM_ENDSESSION"});
    // The guard (guard.cpp).
    } else if (StartsWith(line, std::wstring(kSessionEndingLine) + L": ")) {
        reporter_.Report(id::GuardSessionEnding, {After(line, std::wstring(kSessionEndingLine) + L": ")});
    } else if (StartsWith(line, L"Kiosk started, process ")) {
        // What was gathered about the previous process would otherwise be given as the reason for
        // a later restart.
        exitCode_.clear();
        restartWhy_.clear();
        reporter_.Report(id::GuardKioskStarted, {After(line, L"Kiosk started, process ")});
    } else if (StartsWith(line, L"Kiosk process ") && line.find(L" ended with exit code ") != std::wstring::npos) {
        exitCode_ = line.substr(line.find(L" ended with exit code ") + 22);
    } else if (line.find(L"; restart in ") != std::wstring::npos && EndsWith(line, L" unless it comes back")) {
        // "Hung kiosk ended; restart in 5 s unless it comes back" leaves "Hung kiosk ended" in
        // restartWhy_ and "5 s" in backOff_; 13 is the length of "; restart in ".
        const std::size_t at = line.find(L"; restart in ");
        restartWhy_ = line.substr(0, at);
        backOff_ = line.substr(at + 13, line.size() - (at + 13) - std::wstring_view(L" unless it comes back").size());
    } else if (StartsWith(line, L"The kiosk has been gone for ") && line.find(L": restarting it (restart ") != std::wstring::npos) {
        std::wstring reason;
        // Tested before the exit code, so that a hung kiosk which also left an exit code is still
        // reported as hung. The guard's own words follow in brackets: "hung (Hung kiosk ended)".
        if (StartsWith(restartWhy_, L"Hung kiosk")) reason = L"hung";
        else if (!exitCode_.empty()) reason = L"exited with code " + exitCode_;
        else reason = L"gone";
        if (!restartWhy_.empty()) reason += L" (" + restartWhy_ + L")";
        const auto count = NumberAfter(line, L"(restart ");
        reporter_.Report(id::GuardKioskRestarted, {reason, backOff_, count ? Dec(*count) : L""});
        exitCode_.clear();
        restartWhy_.clear();
    } else if (StartsWith(line, L"The kiosk is ended by -terminate")) {
        reporter_.Report(id::GuardPaused);
    } else if (StartsWith(line, L"Resumed by -resume")) {
        reporter_.Report(id::GuardResumed, {L"-resume"});
    } else if (StartsWith(line, L"A kiosk window appeared (process ")) {
        reporter_.Report(id::GuardResumed, {L"a kiosk started by hand"});
    }
}

void LogEvents::StateChanged(long long newState) {
    // kStateWait leaves the call ringing. Any other state ends it: answered for kStateConference,
    // not answered for the rest.
    if (!ringing_ || newState == kStateWait) return;
    CallEnded(newState == kStateConference);
}

void LogEvents::CallEnded(bool answered) {
    // Needs a ringing call; both callers check for one. It is copied and cleared before the
    // report, since a failing sink writes a log line that can lead back into Map.
    const Ringing call = *ringing_;
    ringing_.reset();
    reporter_.Report(answered ? id::CallAnswered : id::CallNotAnswered,
                     {call.called, Seconds(clock_.NowMs() - call.since)});
}

} // namespace kiosk::eventlog
