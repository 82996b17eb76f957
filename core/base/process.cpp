/*
 * Quotes only a path with blanks: C:\kiosk.exe passes through as it is.
 */
#include "base/process.h"

namespace kiosk {

std::wstring RestartCommandLine(const std::wstring& exePath) {
    if (exePath.find_first_of(L" \t") == std::wstring::npos) return exePath;
    return L"\"" + exePath + L"\"";
}

} // namespace kiosk
