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
// The letter's small form for comparing without regard to letter case: ASCII, Latin-1, Latin
// Extended-A and Additional, Greek, Cyrillic, Armenian and the full-width Latin letters. Any other
// character is returned as it is.
wchar_t FoldLetterCase(wchar_t c);
// Equal as whole texts, letter case disregarded as FoldLetterCase does.
bool EqualIgnoringCase(std::wstring_view a, std::wstring_view b);
// printf-style "%d" substitute: decimal text of a signed number.
std::wstring Dec(long long value);

} // namespace kiosk
