#pragma once
// The session log sink: one ANSI text file below the user's application-data folder.
#include "base/session_log.h"

#include <string>

namespace kiosk::win {

// The system's text for an error code, without the trailing line break.
std::wstring SystemErrorText(unsigned long code);

// Where this program's session log is written ("" when APPDATA is unset or empty).
std::wstring SessionLogPath();

class LogFile : public kiosk::ILogFile {
public:
    // exeFileName names the log instead of this program's file name (name and extension, no folder).
    explicit LogFile(std::wstring exeFileName = {}) : exeFileName_(std::move(exeFileName)) {}

    // Opens, appends the line with CR LF, and closes. The path is worked out (APPDATA, the
    // program's file name, the folder chain created) at the first line and again only after a
    // failure; a folder that has gone in between is created again before the line is written.
    // Does nothing when APPDATA is unset or empty; throws KioskError when the file cannot be written.
    void Append(const std::wstring& line) override;
    // Size of the file now; 0 when it does not exist or APPDATA is unset.
    std::uint64_t Size() override;
    // Renames the file to its second name, replacing an older one; throws KioskError on failure.
    void Rotate() override;

private:
    // Fills path_ and folder_; false when APPDATA is unset or empty.
    bool ResolvePath();

    std::wstring exeFileName_;
    std::wstring path_;   // empty until resolved, and again after a failure
    std::wstring folder_;
};

} // namespace kiosk::win
