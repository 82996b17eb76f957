#pragma once
// What a terminal's logs say about its use: the visitors' calls with their outcomes, the time the
// kiosk was logged in, its outages and restarts, the chat messages it received. TerminalBuilder
// is fed one terminal's lines in time order (its guard's lines first, then the kiosk's files
// oldest first) and keeps only what the report shows: memory grows with calls, not lines.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/log_line.h"

namespace kiosk::report {

enum class Outcome : std::uint8_t {
    Answered,      // an operator answered (the kiosk reached the conference state)
    NotAnswered,   // every operator called declined or let it ring out
    VisitorHungUp, // the visitor hung up while it rang
    NoOperator,    // nobody to call: "No available operators"
    Interrupted,   // the connection or the kiosk was lost while it rang
    Incoming,      // an operator called the kiosk (accepted by itself)
};
inline constexpr int kOutcomeCount = 6;
const char* OutcomeName(Outcome outcome);

struct Call {
    LocalTime start = 0;
    Outcome outcome = Outcome::NotAnswered;
    int attempts = 0;          // operators called for this visitor (Continue calling adds more)
    int calledOperator = -1;   // the first operator called (index into the operator names)
    int answeredBy = -1;
    std::int32_t answerSeconds = -1;     // from the first call notice to the conference
    std::int32_t conferenceSeconds = -1; // the conference's length
    bool cutByRestart = false;           // the conference ended with the kiosk's session
    std::uint32_t file = 0;              // where the call's first line is
    std::uint64_t line = 0;
};

// A time the kiosk was not logged in, at least kOutageMinSeconds long.
struct Outage {
    LocalTime start = 0, end = 0;
    bool kioskNotRunning = false; // the kiosk process was not running for part of it
    int guardRestarts = 0;        // restarts the guard made during it
    bool ongoing = false;         // still not logged in when the logs end
};
inline constexpr LocalTime kOutageMinSeconds = 60;

struct DayAvailability {
    std::int64_t loggedIn = 0; // seconds logged in (idle, ringing or in a conference)
    std::int64_t observed = 0; // seconds the logs cover
};

struct TerminalUsage {
    std::string name;
    std::vector<Call> calls;
    std::map<std::int64_t, int> chatsPerDay; // day -> messages
    std::map<std::int64_t, DayAvailability> availability;
    std::int64_t loggedInSeconds = 0, notLoggedInSeconds = 0, notRunningSeconds = 0;
    std::vector<Outage> outages;
    int sessions = 0, guardRestarts = 0, hangsEnded = 0, crashes = 0, loginErrors = 0, appExceptions = 0,
        reconnects = 0, settingsRestarts = 0, chats = 0;
    std::optional<LocalTime> first, last; // the lines read, within the period
};

// The operators' identifiers, each stored once.
class Names {
public:
    int Intern(std::string_view name);
    const std::string& operator[](int index) const { return names_[static_cast<size_t>(index)]; }
    size_t size() const { return names_.size(); }

private:
    std::vector<std::string> names_;
    std::unordered_map<std::string, int> index_;
};

// The days the report covers: [fromDay, toDay], either open.
struct Period {
    std::optional<std::int64_t> fromDay, toDay;
    LocalTime Begin() const;
    LocalTime End() const; // exclusive
    bool Contains(LocalTime t) const { return t >= Begin() && t < End(); }
};

class TerminalBuilder {
public:
    TerminalBuilder(TerminalUsage& out, Names& operators, Period period);

    // The guard's lines come first, all of them, in time order.
    void GuardLine(const LogLine& line, LocalTime t);
    // Then the kiosk's lines. `file` and `lineNumber` name where a call begins (for the CSV).
    void KioskSeparator();
    void KioskLine(const LogLine& line, LocalTime t, std::uint32_t file, std::uint64_t lineNumber);
    // Ends what is still open (a session, a call, an outage) at the last line seen.
    void Finish();

private:
    enum class Status { NotRunning, NotLoggedIn, LoggedIn };
    struct OpenCall {
        bool active = false;
        Call call;
        bool inConference = false;
        LocalTime answeredAt = 0;
        int lastOperator = -1;
        int conferencePeer = -1;  // the peer of OnConferenceCreated, when it names one
        bool sequence = false;    // "Continue calling" goes on to the next operator
        bool declined = false;    // OnRejectReceived for the ringing call
        bool kioskHungUp = false; // the kiosk hung up a call that rang too long
        bool visitorHungUp = false;
        LocalTime noticeAt = 0;
        std::uint64_t noticeLine = 0;
        int noticeOperator = -1;
    };

    void Observe(LocalTime t);
    void SetStatus(Status status, LocalTime t);
    void Account(Status status, LocalTime from, LocalTime to);
    void EndSession(LocalTime nextStart);
    std::optional<LocalTime> GuardDownIn(LocalTime from, LocalTime to) const;
    int GuardRestartsIn(LocalTime from, LocalTime to) const;

    void StateChange(std::int64_t prev, std::int64_t next, LocalTime t, std::uint32_t file, std::uint64_t line);
    void OpenNew(LocalTime t, int op, std::uint32_t file, std::uint64_t line, Outcome outcome);
    void Finalize(Outcome outcome, LocalTime t);
    void CloseMissedEnd(LocalTime t);
    void Keep(Call call);

    TerminalUsage& out_;
    Names& operators_;
    Period period_;
    struct GuardEvent { LocalTime t; bool down; bool restart; };
    std::vector<GuardEvent> guard_;
    std::optional<LocalTime> guardLast_;

    bool started_ = false;
    bool sessionOpen_ = false;
    bool separatorPending_ = false;
    std::uint64_t lastNumber_ = 0;
    LocalTime now_ = 0;
    Status status_ = Status::NotRunning;
    LocalTime statusSince_ = 0;
    std::optional<LocalTime> outageStart_;
    bool outageNotRunning_ = false;
    OpenCall open_;
};

} // namespace kiosk::report
