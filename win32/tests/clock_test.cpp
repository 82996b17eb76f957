// The local date and time text, against the user's own format pictures.
#include "system/clock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

namespace {

std::wstring LocaleText(LCTYPE type) {
    wchar_t buffer[128];
    const int n = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, type, buffer, 128);
    return n > 0 ? std::wstring(buffer, n - 1) : std::wstring();
}

void AppendLiteral(std::wstring& pattern, wchar_t c) {
    if (std::wstring(L".^$|()[]{}*+?\\/-").find(c) != std::wstring::npos) pattern += L'\\';
    pattern += c;
}

// A pattern for what a date or time picture produces: numbers for d/M/y/h/H/m/s, a word
// for the AM/PM marker or a spelt-out month or day, the rest literally.
std::wstring PicturePattern(const std::wstring& picture) {
    std::wstring pattern;
    for (std::size_t i = 0; i < picture.size();) {
        const wchar_t c = picture[i];
        std::size_t run = picture.find_first_not_of(c, i);
        if (run == std::wstring::npos) run = picture.size();
        const std::size_t count = run - i;
        if (c == L'\'') {
            const std::size_t close = picture.find(L'\'', i + 1);
            const std::wstring literal = picture.substr(i + 1, close == std::wstring::npos ? std::wstring::npos : close - i - 1);
            for (wchar_t l : literal) AppendLiteral(pattern, l);
            i = close == std::wstring::npos ? picture.size() : close + 1;
            continue;
        }
        if (std::wstring(L"dMyhHms").find(c) != std::wstring::npos) {
            pattern += count >= 3 && (c == L'd' || c == L'M') ? L"[^ ]+" : L"\\d+";
        } else if (c == L't' || c == L'g') {
            pattern += L"[^ ]*";
        } else {
            for (std::size_t k = 0; k < count; ++k) AppendLiteral(pattern, c);
        }
        i = run;
    }
    return pattern;
}

TEST(Clock, ShowsShortDateBlankLongTimeOfNow) {
    SYSTEMTIME before{}, after{};
    ::GetLocalTime(&before);
    const std::wstring text = kiosk::win::Clock().LocalDateTimeText();
    ::GetLocalTime(&after);

    const std::wstring datePicture = LocaleText(LOCALE_SSHORTDATE);
    const std::wstring timePicture = LocaleText(LOCALE_STIMEFORMAT);
    ASSERT_FALSE(datePicture.empty());
    ASSERT_FALSE(timePicture.empty());
    const std::wstring shape = PicturePattern(datePicture) + L" " + PicturePattern(timePicture);
    EXPECT_TRUE(std::regex_match(text, std::wregex(shape))) << "'" << std::string(text.begin(), text.end())
                                                            << "' does not match the user's formats";

    if (datePicture.find(L"yyyy") != std::wstring::npos) {
        const bool hasYear = text.find(std::to_wstring(before.wYear)) != std::wstring::npos ||
                             text.find(std::to_wstring(after.wYear)) != std::wstring::npos;
        EXPECT_TRUE(hasYear) << "no year " << before.wYear;
    }
}

// The core's instants: now in milliseconds since 1970 (UTC), and the offset of local time at an
// instant, against the zone's own description (a sign or epoch error shows here).
TEST(Clock, NowAndTheOffsetOfLocalTimeAgreeWithTheTimeZone) {
    kiosk::win::Clock clock;
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t now = clock.UtcNowMs();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000 + 1000;
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);

    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    ASSERT_NE(kind, TIME_ZONE_ID_INVALID);
    const std::int32_t standard = -60 * static_cast<std::int32_t>(zone.Bias + zone.StandardBias);
    const std::int32_t daylight = -60 * static_cast<std::int32_t>(zone.Bias + zone.DaylightBias);
    // Mid-January and mid-July of this year: one is standard time and the other daylight saving
    // time where the zone has it (either way round, for both hemispheres); both standard otherwise.
    const std::int64_t year = 1970 + now / 1000 / 31556952;
    const std::int64_t january = ((year - 1970) * 365 + (year - 1969) / 4 + 14) * 86400;
    const std::int64_t july = january + 181 * 86400;
    const std::int32_t winter = clock.UtcOffsetSeconds(january), summer = clock.UtcOffsetSeconds(july);
    std::printf("  offsets: standard %d s, daylight %d s; mid-January %d s, mid-July %d s\n", standard, daylight,
                winter, summer);
    if (zone.StandardDate.wMonth == 0) {
        EXPECT_EQ(winter, standard);
        EXPECT_EQ(summer, standard);
    } else {
        EXPECT_TRUE((winter == standard && summer == daylight) || (winter == daylight && summer == standard))
            << winter << " " << summer;
    }
    // Now's offset is what the local and the UTC clock show apart.
    SYSTEMTIME utc{}, local{};
    ::GetSystemTime(&utc);
    ::GetLocalTime(&local);
    FILETIME u{}, l{};
    ::SystemTimeToFileTime(&utc, &u);
    ::SystemTimeToFileTime(&local, &l);
    const auto value = [](const FILETIME& t) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    const std::int64_t apart = (value(l) - value(u)) / 10000000;
    EXPECT_LE(std::llabs(apart - clock.UtcOffsetSeconds(clock.UtcNowMs() / 1000)), 1);
}

} // namespace
