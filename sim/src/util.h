#pragma once
// Text and path helpers of the simulated control.
#include <string>
#include <string_view>

namespace kiosk::sim {

std::string ToUtf8(std::wstring_view text);
// Invalid UTF-8 becomes U+FFFD.
std::wstring FromUtf8(std::string_view text);

// Lower-cases ASCII letters only.
std::wstring AsciiLower(std::wstring_view text);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// A path given in the environment: a Windows path is kept, a Unix path "/a/b" becomes "Z:\a\b"
// (the drive Wine maps to the Unix root).
std::wstring ToWindowsPath(std::wstring_view path);

// Value of an environment variable; empty when unset.
std::wstring EnvironmentText(const wchar_t* name);

// Whole file as bytes; throws KioskError when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);

} // namespace kiosk::sim
