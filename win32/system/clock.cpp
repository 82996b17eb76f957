#include "system/clock.h"

#include "base/kiosk_error.h"
#include "system/log_file.h"

#include <windows.h>

namespace kiosk::win {
namespace {

// Both formatters answer the needed size (with the NUL) when given no buffer.
template <typename Format>
std::wstring Formatted(Format format) {
    const int n = format(nullptr, 0);
    if (n <= 0) throw KioskError(L"Cannot format the local time: " + SystemErrorText(::GetLastError()));
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    const int written = format(text.data(), n);
    if (written <= 0) throw KioskError(L"Cannot format the local time: " + SystemErrorText(::GetLastError()));
    text.resize(static_cast<std::size_t>(written - 1));
    return text;
}

} // namespace

std::wstring Clock::LocalDateTimeText() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const std::wstring date = Formatted([&](wchar_t* buffer, int size) {
        return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, buffer, size, nullptr);
    });
    const std::wstring time = Formatted([&](wchar_t* buffer, int size) {
        return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, buffer, size);
    });
    return date + L" " + time;
}

} // namespace kiosk::win
