#include "session_log.h"

#include <cstdio>

namespace kiosk {

namespace {
bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}
} // namespace

std::wstring LogFolder(const std::wstring& appData) {
    if (appData.empty()) return {};
    std::wstring folder = appData;
    if (!EndsWithSeparator(folder)) folder += L'\\';
    return folder + L"Veltrane\\Veltrane SDK for Windows";
}

std::wstring LogFileName(const std::wstring& appData, const std::wstring& exeFileName) {
    if (appData.empty()) return {};
    return LogFolder(appData) + L'\\' + exeFileName + L".log";
}

std::wstring RotatedLogFileName(const std::wstring& logFileName) {
    const std::wstring ext = L".log";
    if (logFileName.size() >= ext.size() && logFileName.compare(logFileName.size() - ext.size(), ext.size(), ext) == 0)
        return logFileName.substr(0, logFileName.size() - ext.size()) + L".old.log";
    return logFileName + L".old";
}

std::wstring SessionLog::TimeStamp() { return L"[" + clock_.LocalDateTimeText() + L"]"; }

void SessionLog::Write(const std::wstring& message) noexcept {
    if (!enabled_) return;
    if (sizeLimit_ > 0) {
        try {
            if (file_.Size() >= sizeLimit_) {
                file_.Rotate();
                separatorWritten_ = false; // the new file begins with the separator line
            }
        } catch (...) {
            // Not renamed (held open elsewhere, no rights): the file goes on and it is tried again.
        }
    }
    try {
        if (!separatorWritten_) {
            file_.Append(std::wstring(L"\r\n") + kLogSeparator);
            separatorWritten_ = true;
        }
    } catch (...) {
        // Retried before the next line; the line itself is still attempted.
    }
    ++count_;
    try {
        wchar_t number[16];
        std::swprintf(number, 16, L"%05d", count_);
        file_.Append(std::wstring(number) + L" - " + TimeStamp() + L" " + message);
    } catch (...) {
        // A log that cannot be written must never stop the kiosk: the line is lost.
    }
}

} // namespace kiosk
