#pragma once
// The session log: line numbering, time stamps and the per-process separator.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time_zone.h"

namespace kiosk {

// Appends one line (CR LF is added by the sink). Throws on an input/output failure.
class ILogFile {
public:
    virtual ~ILogFile() = default;
    virtual void Append(const std::wstring& line) = 0;
    // Size of the file in bytes; 0 when it does not exist. Sinks without a size never rotate.
    virtual std::uint64_t Size() { return 0; }
    // Renames the file to its second name (RotatedLogFileName), replacing an older one there.
    // Throws on failure; the file then simply goes on growing.
    virtual void Rotate() {}
};

// The terminal's clock and time zone.
class IClock : public ITimeZone {
public:
    // The current local date and time in the user's short date and long time formats, joined by a blank.
    virtual std::wstring LocalDateTimeText() = 0;
    // Now, in milliseconds since 1970-01-01 00:00 UTC.
    virtual std::int64_t UtcNowMs() = 0;
};

inline constexpr wchar_t kLogSeparator[] =
    L" ============================= New session ============================= ";

// Every message is written through EncodeLogText, so that no text, whatever its source (a chat
// message, an event's details, a stored setting), can start a line of its own or put a control
// byte into the file:
// - a line break (CR LF, CR, LF, U+0085, U+2028, U+2029) becomes CR LF followed by
//   kLogContinuation, so a multi-line chat stays readable and every continuation line is marked;
//   no continuation line can read as a numbered line or as the separator;
// - every other control character (U+0000 to U+001F, U+007F to U+009F, tab included) is written
//   as \xHH with two upper-case hex digits.
// The encoding is for reading, not for decoding: a text that already holds "\x00" is not told
// apart from an escaped NUL.
inline constexpr wchar_t kLogContinuation[] = L"      | ";
std::wstring EncodeLogText(std::wstring_view message);

// The line the application's error handler writes for an error that it contains or shows:
// "OnAppException: " and the message. Every such line in the core is built here.
std::wstring AppExceptionLine(const std::wstring& message);

// Full path of the log file, or empty when appData is empty.
std::wstring LogFileName(const std::wstring& appData, const std::wstring& exeFileName);
// The second name a full log is renamed to: "x.log" becomes "x.old.log".
std::wstring RotatedLogFileName(const std::wstring& logFileName);
// The folder part of LogFileName (without trailing separator), or empty.
std::wstring LogFolder(const std::wstring& appData);

// Sees every message handed to a session log, whether or not the log is written (the Windows
// Event Log is reported from the same lines, with "Write log" on or off).
class ILogObserver {
public:
    virtual ~ILogObserver() = default;
    virtual void OnLogLine(const std::wstring& message) noexcept = 0;
};

class SessionLog {
public:
    SessionLog(ILogFile& file, IClock& clock) : file_(file), clock_(clock) {}

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    // Bytes after which the file is renamed and begun anew with the separator line; 0: no limit.
    void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
    // Null: none.
    void SetObserver(ILogObserver* observer) { observer_ = observer; }

    // Writes one numbered line. A failing file never raises out of here: the line is lost,
    // its number stays used, so gaps in the numbering show lost lines.
    void Write(const std::wstring& message) noexcept;

    std::wstring TimeStamp();
    std::int32_t LinesCount() const { return count_; }

private:
    ILogFile& file_;
    IClock& clock_;
    bool enabled_ = false;
    std::int32_t count_ = 0;
    bool separatorWritten_ = false;
    std::uint64_t sizeLimit_ = 0;
    ILogObserver* observer_ = nullptr;
};

} // namespace kiosk
