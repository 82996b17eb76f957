/*
 * Answers the time in two forms: as numbers (UTC milliseconds, and the local offset at a given
 * instant) and as text in the user's regional format. The numbers go through FILETIME ticks and
 * one shared epoch constant; the text comes from two Windows formatters run through one template.
 * A failed offset is answered with 0, while failed text throws.
 */
#include "system/clock.h"

#include "base/kiosk_error.h"
#include "system/log_file.h"

#include <windows.h>

namespace kiosk::win {
namespace {

// Both formatters answer the needed size (with the NUL) when given no buffer.
template <typename Format>
std::wstring Formatted(Format format) {
    // The first call measures and the second fills; either may fail, so both results are checked.
    const int n = format(nullptr, 0);
    if (n <= 0) throw KioskError(L"Cannot format the local time: " + SystemErrorText(::GetLastError()));
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    const int written = format(text.data(), n);
    if (written <= 0) throw KioskError(L"Cannot format the local time: " + SystemErrorText(::GetLastError()));
    // The count includes the NUL: "12:30" is reported as 6 and cut to 5 characters.
    text.resize(static_cast<std::size_t>(written - 1));
    return text;
}

// FILETIME counts 100 ns from 1601-01-01; the core counts from 1970-01-01.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;

std::int64_t FileTimeValue(const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

} // namespace

std::int64_t Clock::UtcNowMs() {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    // A millisecond is 10000 ticks of 100 ns.
    return (FileTimeValue(now) - kUnixEpochAsFileTime) / 10000;
}

std::int32_t Clock::UtcOffsetSeconds(std::int64_t utcSeconds) {
    const std::uint64_t value = static_cast<std::uint64_t>(utcSeconds * 10000000LL + kUnixEpochAsFileTime);
    const FILETIME utcTime{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    SYSTEMTIME utc{}, local{};
    if (!::FileTimeToSystemTime(&utcTime, &utc)) return 0;
    // The zone's rules for the instant's year (they change over the years); the current rules
    // when Windows has none for it.
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION year{};
    const bool forYear = ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                         ::GetTimeZoneInformationForYear(utc.wYear, &zone, &year);
    if (!::SystemTimeToTzSpecificLocalTime(forYear ? &year : nullptr, &utc, &local)) return 0;
    FILETIME localTime{};
    if (!::SystemTimeToFileTime(&local, &localTime)) return 0;
    // The local time is read back as if it were UTC, so the difference is the offset, positive
    // east of Greenwich: one hour ahead is 36000000000 ticks, which gives 3600.
    return static_cast<std::int32_t>((FileTimeValue(localTime) - static_cast<std::int64_t>(value)) / 10000000LL);
}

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
