#pragma once
// Functions of system libraries looked up at run time: those that only some systems have, and
// those of libraries that only a dialog needs, so that a kiosk which never opens one never loads
// them. A library is loaded from the system folder only, and stays loaded for the process's life.
#include <windows.h>

#include <string>

namespace kiosk::win {

// The module of a system library (loading it from the system folder if need be); null when it
// cannot be had.
inline HMODULE SystemLibrary(const wchar_t* name) {
    if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return ::LoadLibraryW((std::wstring(folder, n) + L"\\" + name).c_str());
}

// Null when the library or the function is missing.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
    HMODULE module = SystemLibrary(library);
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

} // namespace kiosk::win
