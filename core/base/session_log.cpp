#include "base/session_log.h"

#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace kiosk {

namespace {
bool EndsWithSeparator(const std::wstring& path) {
    return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}
} // namespace

std::wstring AppExceptionLine(const std::wstring& message) { return L"OnAppException: " + message; }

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

std::wstring EncodeLogText(std::wstring_view message) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        const wchar_t c = message[i];
        const auto code = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<wchar_t>>(c));
        if (c == L'\r' || c == L'\n' || code == 0x85 || code == 0x2028 || code == 0x2029) {
            if (c == L'\r' && i + 1 < message.size() && message[i + 1] == L'\n') ++i; // CR LF is one break
            out += L"\r\n";
            out += kLogContinuation;
        } else if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
            out += L"\\x";
            out += kHex[(code >> 4) & 0xF];
            out += kHex[code & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring SessionLog::TimeStamp() { return L"[" + clock_.LocalDateTimeText() + L"]"; }

void SessionLog::Write(const std::wstring& message) noexcept {
    if (observer_) observer_->OnLogLine(message);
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
        file_.Append(std::wstring(number) + L" - " + TimeStamp() + L" " + EncodeLogText(message));
    } catch (...) {
        // A log that cannot be written must never stop the kiosk: the line is lost.
    }
}

} // namespace kiosk
