#pragma once
// Small text helpers shared by the core.
#include <string>
#include <string_view>
#include <vector>

namespace kiosk {

std::string ToUtf8(std::wstring_view text);
// Appends one code point (at most 0x10FFFF) in UTF-8.
void AppendUtf8(std::string& out, char32_t c);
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
// Splits a comma-separated list (of user identifiers): blanks and control characters around items
// are dropped, an item in double quotes may hold commas and blanks ("" inside stands for one
// quote), an unquoted item ends at a comma or a blank, and two commas in a row or one at the very
// end give an empty item. The text ends at its first NUL.
std::vector<std::wstring> SplitCommaText(const std::wstring& text);

} // namespace kiosk
