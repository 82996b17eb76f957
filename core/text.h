#pragma once
// Small text helpers shared by the core.
#include <string>
#include <string_view>

namespace kiosk {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// Strips leading and trailing characters with codes 0 to 32 (blanks and control characters).
std::wstring TrimControl(std::wstring_view text);
// Lower-cases the ASCII letters A to Z only.
std::wstring AsciiLower(std::wstring_view text);
// printf-style "%d" substitute: decimal text of a signed number.
std::wstring Dec(long long value);

} // namespace kiosk
