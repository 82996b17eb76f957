/*
 * Converts between UTF-16 and UTF-8, compares and lower-cases ASCII text, and reads paths,
 * environment variables and files. The functions share no state. The conversions and the
 * environment lookup ask Windows for the size first, then fill a string of that size.
 */
#include "util.h"

#include <windows.h>

#include <vector>

#include "base/kiosk_error.h"

namespace kiosk::sim {

std::string ToUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The explicit length keeps embedded nulls and leaves a terminator out of the count. Empty
    // text has returned earlier because the API rejects a length of zero.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                        nullptr, nullptr);
    return result;
}

std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

std::wstring AsciiLower(std::wstring_view text) {
    std::wstring result(text);
    for (auto& c : result)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return result;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

std::wstring ToWindowsPath(std::wstring_view path) {
    if (path.empty() || path.front() != L'/') return std::wstring(path);
    std::wstring result = L"Z:";
    for (wchar_t c : path) result += c == L'/' ? L'\\' : c;
    return result;
}

std::wstring EnvironmentText(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    // The first call counts the terminator, the second does not: "abc" gives 4, then 3. If the
    // value grew in between, written is not below size and the result is empty.
    value.resize(written < size ? written : 0);
    return value;
}

std::string ReadFileBytes(const std::wstring& path) {
    // Write sharing is not granted, so opening fails while another handle still has the file open
    // for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw KioskError(L"Cannot open " + path);
    std::string bytes;
    char buffer[16384];
    DWORD read = 0;
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr)) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    if (!ok) throw KioskError(L"Cannot read " + path);
    return bytes;
}

} // namespace kiosk::sim
