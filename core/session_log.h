#pragma once
// The session log: line numbering, time stamps and the per-process separator.
#include <cstdint>
#include <string>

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

// The current local date and time in the user's short date and long time formats, joined by a blank.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::wstring LocalDateTimeText() = 0;
};

inline constexpr wchar_t kLogSeparator[] =
    L" ============================= New session ============================= ";

// Full path of the log file, or empty when appData is empty.
std::wstring LogFileName(const std::wstring& appData, const std::wstring& exeFileName);
// The second name a full log is renamed to: "x.log" becomes "x.old.log".
std::wstring RotatedLogFileName(const std::wstring& logFileName);
// The folder part of LogFileName (without trailing separator), or empty.
std::wstring LogFolder(const std::wstring& appData);

class SessionLog {
public:
    SessionLog(ILogFile& file, IClock& clock) : file_(file), clock_(clock) {}

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    // Bytes after which the file is renamed and begun anew with the separator line; 0: no limit.
    void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }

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
};

} // namespace kiosk
