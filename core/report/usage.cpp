/*
 * Rebuilds one terminal's usage from its log lines: time per status, outages, calls and event
 * counts. Guard lines go into a time-ordered list, which the kiosk lines then consult to learn
 * when a silent kiosk was really gone; the guard's events must therefore be in before the kiosk
 * lines that depend on them. Kiosk lines drive two things side by side, the current status with
 * its start time and at most one open call. Finish comes last and books what is still open. Lines
 * outside the period still drive the state, and only the results are cut to the period.
 */
#include "report/usage.h"

#include <algorithm>
#include <limits>

namespace kiosk::report {

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Answered: return "answered";
    case Outcome::NotAnswered: return "not answered";
    case Outcome::VisitorHungUp: return "hung up by the visitor";
    case Outcome::NoOperator: return "no operator available";
    case Outcome::Interrupted: return "cut off while ringing";
    case Outcome::Incoming: return "incoming (operator called)";
    }
    return "?";
}

// Gives the same name the same index each time, numbered from 0 in order of first appearance. The
// index is the position in names_, so entries must not be removed or reordered.
int Names::Intern(std::string_view name) {
    std::string key(name);
    auto it = index_.find(key);
    if (it != index_.end()) return it->second;
    const int index = static_cast<int>(names_.size());
    names_.push_back(key);
    index_.emplace(std::move(key), index);
    return index;
}

LocalTime Period::Begin() const {
    // Without a limit, half of the smallest value stands in for "no beginning", which leaves room
    // for adding and subtracting times without overflow.
    return fromDay ? *fromDay * kSecondsPerDay : std::numeric_limits<LocalTime>::min() / 2;
}
LocalTime Period::End() const {
    // The end is exclusive while toDay is included, hence the + 1: from day 1 to day 1 runs from 1
    // * kSecondsPerDay up to 2 * kSecondsPerDay, one whole day.
    return toDay ? (*toDay + 1) * kSecondsPerDay : std::numeric_limits<LocalTime>::max() / 2;
}

TerminalBuilder::TerminalBuilder(TerminalUsage& out, Names& operators, Period period)
    : out_(out), operators_(operators), period_(period) {}

// ---------------------------------------------------------------------------------------------
// The guard

void TerminalBuilder::GuardLine(const LogLine& line, LocalTime t) {
    if (guardLast_ && t < *guardLast_) t = *guardLast_; // a clock set back: keep the order
    guardLast_ = t;
    // The period limits only the counters. The events themselves are kept regardless, because a
    // session or outage may reach across the period's edge.
    const bool inPeriod = period_.Contains(t);
    switch (line.kind) {
    case LineKind::GuardKioskGone:
    case LineKind::GuardKioskEnded:
    case LineKind::GuardKioskExited:
    case LineKind::GuardTerminated:
        if (line.kind == LineKind::GuardKioskEnded && inPeriod) ++out_.hangsEnded;
        guard_.push_back({t, true, false});
        break;
    case LineKind::GuardRestarting:
        if (inPeriod) ++out_.guardRestarts;
        guard_.push_back({t, false, true});
        break;
    default: break;
    }
}

namespace {
// Binary search, so the events must be sorted by time; GuardLine ensures that by never letting its
// time go back. Returns the size of the list when all events are earlier.
template <typename Events>
size_t FirstAtOrAfter(const Events& events, LocalTime t) {
    return static_cast<size_t>(std::lower_bound(events.begin(), events.end(), t,
                                                [](const auto& e, LocalTime v) { return e.t < v; }) -
                               events.begin());
}
} // namespace

// The earliest moment the guard saw the kiosk down, both ends included. A range with to before
// from finds nothing.
std::optional<LocalTime> TerminalBuilder::GuardDownIn(LocalTime from, LocalTime to) const {
    for (size_t i = FirstAtOrAfter(guard_, from); i < guard_.size() && guard_[i].t <= to; ++i)
        if (guard_[i].down) return guard_[i].t;
    return std::nullopt;
}

int TerminalBuilder::GuardRestartsIn(LocalTime from, LocalTime to) const {
    int n = 0;
    for (size_t i = FirstAtOrAfter(guard_, from); i < guard_.size() && guard_[i].t <= to; ++i) n += guard_[i].restart;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Time logged in, outages

void TerminalBuilder::Account(Status status, LocalTime from, LocalTime to) {
    // Clipping comes first, so everything below, the first and last observed times included, stays
    // within the period. A span wholly outside it leaves no trace.
    from = std::max(from, period_.Begin());
    to = std::min(to, period_.End());
    if (to <= from) return;
    if (!out_.first || from < *out_.first) out_.first = from;
    if (!out_.last || to > *out_.last) out_.last = to;
    const std::int64_t seconds = to - from;
    (status == Status::LoggedIn ? out_.loggedInSeconds
     : status == Status::NotLoggedIn ? out_.notLoggedInSeconds
                                     : out_.notRunningSeconds) += seconds;
    // Splits the span at midnight. Logged in from 23:50 to 00:20 adds 600 s to the first day and
    // 1200 s to the next. Time in the other statuses raises only the observed seconds, which
    // lowers that day's share.
    for (LocalTime t = from; t < to;) {
        const std::int64_t day = DayOf(t);
        const LocalTime dayEnd = std::min(to, (day + 1) * kSecondsPerDay);
        DayAvailability& d = out_.availability[day];
        d.observed += dayEnd - t;
        if (status == Status::LoggedIn) d.loggedIn += dayEnd - t;
        t = dayEnd;
    }
}

// Time is booked only when the status changes: the span since statusSince_ goes to the old status.
// An outage runs from leaving LoggedIn to the next login, so passing through NotLoggedIn and
// NotRunning in between still makes one outage.
void TerminalBuilder::SetStatus(Status status, LocalTime t) {
    if (status == status_) return;
    Account(status_, statusSince_, t);
    if (status_ == Status::LoggedIn) {
        outageStart_ = t;
        outageNotRunning_ = false;
    }
    // Must follow the reset above, or a change straight from LoggedIn to NotRunning would lose the
    // mark.
    if (status == Status::NotRunning) outageNotRunning_ = true;
    if (status == Status::LoggedIn && outageStart_) {
        const LocalTime start = *outageStart_;
        // Overlapping the period is enough, and the outage then keeps its full length, unlike the
        // clipped seconds in Account.
        if (t - start >= kOutageMinSeconds && t > period_.Begin() && start < period_.End())
            out_.outages.push_back({start, t, outageNotRunning_, GuardRestartsIn(start, t), false});
        outageStart_.reset();
    }
    status_ = status;
    statusSince_ = t;
}

void TerminalBuilder::Observe(LocalTime t) { now_ = std::max(now_, t); }

void TerminalBuilder::EndSession(LocalTime nextStart) {
    // The kiosk writes nothing when it ends: the session lasted until its last line, or until the
    // guard saw the kiosk gone when the guard's log says so.
    LocalTime end = now_;
    // Last line at 10:00, guard reports it gone at 10:05, next start at 10:06: the session ends at
    // 10:05 and one minute counts as not running.
    if (auto down = GuardDownIn(now_, nextStart)) end = *down;
    if (open_.active) {
        // Set before Finalize, which copies the call and clears open_.
        open_.call.cutByRestart = open_.inConference;
        Finalize(open_.inConference ? Outcome::Answered : Outcome::Interrupted, end);
    }
    SetStatus(Status::NotRunning, end);
    sessionOpen_ = false;
}

// ---------------------------------------------------------------------------------------------
// Calls

void TerminalBuilder::Keep(Call call) {
    // The start decides: a call begun before the period is dropped even if it ended inside it.
    if (period_.Contains(call.start)) out_.calls.push_back(std::move(call));
}

// Overwrites whatever call is open without keeping it, so callers finish that one first. An op of
// -1 means the operator is unknown, and such a call starts with 0 attempts.
void TerminalBuilder::OpenNew(LocalTime t, int op, std::uint32_t file, std::uint64_t line, Outcome outcome) {
    open_ = OpenCall{};
    open_.active = true;
    open_.call.start = t;
    open_.call.outcome = outcome;
    open_.call.attempts = op >= 0 ? 1 : 0;
    open_.call.calledOperator = op;
    open_.call.file = file;
    open_.call.line = line;
    open_.lastOperator = op;
}

// Does nothing without an open call. The given outcome is only a proposal: an incoming call stays
// Incoming, and any other call that reached a conference becomes Answered.
void TerminalBuilder::Finalize(Outcome outcome, LocalTime t) {
    if (!open_.active) return;
    Call call = open_.call;
    if (call.outcome != Outcome::Incoming) call.outcome = outcome;
    if (open_.inConference) {
        // The clamp keeps the value within the 32-bit field and never negative.
        call.conferenceSeconds = static_cast<std::int32_t>(std::clamp<LocalTime>(t - open_.answeredAt, 0, 1 << 30));
        if (call.outcome != Outcome::Incoming) call.outcome = Outcome::Answered;
    }
    open_ = OpenCall{};
    Keep(std::move(call));
}

// A call whose end was not logged (lines lost, a log cut short): it ends where the next begins.
void TerminalBuilder::CloseMissedEnd(LocalTime t) {
    if (!open_.active) return;
    Finalize(open_.inConference ? Outcome::Answered : Outcome::NotAnswered, t);
}

void TerminalBuilder::StateChange(std::int64_t prev, std::int64_t next, LocalTime t, std::uint32_t file,
                                  std::uint64_t line) {
    // The status is updated before the call is looked at, so it follows each state change even
    // with no call open.
    SetStatus(next >= 3 && next <= 5 ? Status::LoggedIn : Status::NotLoggedIn, t);
    (void)prev;
    if (next == 4) {
        // Ringing. A ring without a notice before it: the log began in the middle of a call.
        if (!open_.active) OpenNew(t, -1, file, line, Outcome::NotAnswered);
        open_.declined = false;
        open_.kioskHungUp = false;
        return;
    }
    if (next == 5) {
        if (!open_.active) OpenNew(t, -1, file, line, Outcome::Incoming);
        // Only the first change to 5 counts; a repeated one must not move answeredAt and shorten
        // the conference.
        if (!open_.inConference) {
            open_.inConference = true;
            open_.answeredAt = t;
            open_.sequence = false;
            // The peer named when the conference was created wins over the operator called last;
            // with neither known this stays -1.
            const int by = open_.conferencePeer >= 0 ? open_.conferencePeer : open_.lastOperator;
            open_.call.answeredBy = by;
            // Measured from the start of the call, not of the last ring: first notice at 09:00:00,
            // second operator answers at 09:00:40, so 40 s.
            if (open_.call.outcome != Outcome::Incoming)
                open_.call.answerSeconds = static_cast<std::int32_t>(std::clamp<LocalTime>(t - open_.call.start, 0, 1 << 30));
        }
        return;
    }
    if (!open_.active) return;
    if (open_.inConference) {
        Finalize(Outcome::Answered, t);
        return;
    }
    if (next == 3) {
        // The ring ended without an answer. With "Continue calling" the kiosk goes on with the
        // next operator and says so; otherwise: declined (the control reports a reject, also for a
        // ring that timed out) or hung up by the visitor (the kiosk's own hang-up, which logs nothing
        // else).
        if (open_.sequence && !open_.visitorHungUp) return;
        Finalize(open_.visitorHungUp || !(open_.declined || open_.kioskHungUp) ? Outcome::VisitorHungUp
                                                                                : Outcome::NotAnswered,
                 t);
        return;
    }
    // Connection or login lost while it rang.
    Finalize(Outcome::Interrupted, t);
}

// ---------------------------------------------------------------------------------------------
// Lines

void TerminalBuilder::KioskSeparator() { separatorPending_ = true; }

void TerminalBuilder::KioskLine(const LogLine& l, LocalTime t, std::uint32_t file, std::uint64_t lineNumber) {
    if (started_ && t < now_) t = now_; // a clock set back: durations never run backwards
    // A process numbers its lines from 1; a log that was rotated goes on with the next number
    // after its separator, so only a restart of the numbering is a new session.
    const bool newSession = !sessionOpen_ || l.number <= lastNumber_ || (separatorPending_ && l.number == 1);
    if (newSession) {
        if (sessionOpen_) {
            EndSession(t);
        } else if (!started_) {
            statusSince_ = t; // nothing before the first line is known
            outageStart_ = t; // not logged in until the first login
        }
        started_ = true;
        sessionOpen_ = true;
        if (period_.Contains(t)) ++out_.sessions;
        // After EndSession the status is NotRunning, so this books the gap between the two
        // sessions as such.
        SetStatus(Status::NotLoggedIn, t);
    }
    separatorPending_ = false;
    lastNumber_ = l.number;
    Observe(t);
    const bool inPeriod = period_.Contains(t);

    switch (l.kind) {
    case LineKind::StateChange: StateChange(l.a, l.b, t, file, lineNumber); break;
    case LineKind::ServerDisconnected:
    case LineKind::Logout:
        SetStatus(Status::NotLoggedIn, t);
        break;
    case LineKind::CallingNotice: {
        const int op = operators_.Intern(l.text);
        // With a sequence running, notice A, ring, no answer, notice B is one call with 2
        // attempts. Without one, the second notice closes the first call and opens its own.
        if (open_.active && !open_.inConference && open_.sequence) {
            ++open_.call.attempts; // the next operator for the same visitor
        } else {
            CloseMissedEnd(t);
            OpenNew(t, op, file, lineNumber, Outcome::NotAnswered);
        }
        open_.lastOperator = op;
        open_.conferencePeer = -1;
        // These describe a single ring, so a decline by the previous operator must not colour the
        // next one.
        open_.declined = open_.kioskHungUp = false;
        open_.noticeAt = t;
        open_.noticeLine = lineNumber;
        open_.noticeOperator = op;
        break;
    }
    case LineKind::NobodyNotice:
        if (open_.active && !open_.inConference && open_.sequence) {
            Finalize(Outcome::NotAnswered, t); // everyone was tried
        } else {
            CloseMissedEnd(t);
            // Opened and closed at the same moment, so that the visitor's try appears in the list
            // as a call of its own, with no attempts.
            OpenNew(t, -1, file, lineNumber, Outcome::NoOperator);
            Finalize(Outcome::NoOperator, t);
        }
        break;
    case LineKind::SequenceAttempt:
        if (open_.active && !open_.inConference) open_.sequence = true;
        break;
    case LineKind::SequenceNoAnswer:
        // Tells StateChange that the kiosk ended the ring itself; otherwise the return to state 3
        // would count as the visitor hanging up.
        if (open_.active) open_.kioskHungUp = true;
        break;
    case LineKind::SequenceEnded: {
        const auto why = static_cast<SequenceEnd>(l.a);
        if (!open_.active || open_.inConference) break;
        const bool wasSequence = open_.sequence;
        // With the sequence over, the next change to state 3 closes the call instead of waiting
        // for another operator.
        open_.sequence = false;
        switch (why) {
        case SequenceEnd::Answered:
        case SequenceEnd::IncomingCall: break; // the conference or the invitation tells the rest
        case SequenceEnd::VisitorHungUp: open_.visitorHungUp = true; break;
        case SequenceEnd::NewCall:
            // Logged after the notice of a new visitor's call, which was taken as the next attempt.
            if (wasSequence && open_.call.attempts > 1 && open_.noticeAt > 0) {
                // Copied out first, since Finalize clears open_. If the notice at 09:03 had raised
                // attempts to 2, the old call goes back to 1 and ends at 09:03, and the new call
                // begins there with that notice's own line.
                const LocalTime at = open_.noticeAt;
                const std::uint64_t noticeLine = open_.noticeLine;
                const int op = open_.noticeOperator;
                --open_.call.attempts;
                Finalize(Outcome::NotAnswered, at);
                OpenNew(at, op, file, noticeLine, Outcome::NotAnswered);
            }
            break;
        default: Finalize(open_.visitorHungUp ? Outcome::VisitorHungUp : Outcome::NotAnswered, t); break;
        }
        break;
    }
    case LineKind::RejectReceived:
        if (open_.active) open_.declined = true;
        break;
    case LineKind::ConferenceCreated: {
        const std::string_view peer = JsonStringField(l.text, "peerId");
        if (open_.active && !open_.inConference && !peer.empty()) open_.conferencePeer = operators_.Intern(peer);
        break;
    }
    case LineKind::InviteReceived: {
        if (open_.active) Finalize(open_.inConference ? Outcome::Answered : Outcome::NotAnswered, t);
        const std::string_view peer = JsonStringField(l.text, "peerId");
        OpenNew(t, peer.empty() ? -1 : operators_.Intern(peer), file, lineNumber, Outcome::Incoming);
        // OpenNew counts one attempt for a known operator, but here the operator called and the
        // visitor tried nobody.
        open_.call.attempts = 0;
        break;
    }
    case LineKind::ChatMessage:
        if (inPeriod) {
            ++out_.chats;
            ++out_.chatsPerDay[DayOf(t)];
        }
        break;
    case LineKind::Crash: out_.crashes += inPeriod; break;
    case LineKind::LoginError: out_.loginErrors += inPeriod; break;
    case LineKind::AppException: out_.appExceptions += inPeriod; break;
    case LineKind::Reconnect: out_.reconnects += inPeriod; break;
    case LineKind::SettingsRestart: out_.settingsRestarts += inPeriod; break;
    default: break;
    }
}

// Closes the last session, whose end no later line reveals. Last kiosk line at 18:00, guard sees
// it gone at 18:02 and writes until 20:00: the session ends at 18:02 and the remaining 1 h 58 min
// are not running. Without such a guard event, observation stops at the last kiosk line.
void TerminalBuilder::Finish() {
    if (sessionOpen_) {
        // After its last line the kiosk ran on until the guard saw it gone, if the guard did.
        const auto down = GuardDownIn(now_, guardLast_.value_or(now_));
        const LocalTime end = down.value_or(now_);
        if (open_.active) {
            open_.call.cutByRestart = open_.inConference;
            Finalize(open_.inConference ? Outcome::Answered : Outcome::Interrupted, end);
        }
        if (down) {
            SetStatus(Status::NotRunning, end);
            now_ = std::max(end, *guardLast_);
        } else {
            now_ = end;
        }
        // SetStatus books a span only at the next change, so the final one has to be booked by
        // hand.
        Account(status_, statusSince_, now_);
        statusSince_ = now_;
        sessionOpen_ = false;
    }
    // An outage that no login ended is recorded up to the last observed time, with the final flag
    // set to true to tell it from those SetStatus closes.
    if (outageStart_ && status_ != Status::LoggedIn) {
        const LocalTime start = *outageStart_;
        if (now_ - start >= kOutageMinSeconds && now_ > period_.Begin() && start < period_.End())
            out_.outages.push_back({start, now_, outageNotRunning_, GuardRestartsIn(start, now_), true});
        outageStart_.reset();
    }
}

} // namespace kiosk::report
