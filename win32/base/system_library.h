#pragma once
// Functions of system libraries looked up at run time: those that only some systems have, and
// those of libraries that only some paths need, so that a kiosk which never takes such a path
// never loads them. A library is loaded from the system folder only.
#include <windows.h>

#include <string>
#include <utility>

namespace kiosk::win {

// Loads a library from the system folder (never from the current or the program's folder); null
// when it cannot be had. Each successful call must be matched by FreeLibrary.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    return ::LoadLibraryW((std::wstring(folder, n) + L"\\" + name).c_str());
}

// The first thing each of our programs does: the current folder is taken out of the search for
// libraries loaded by name, and SearchPath looks there only after the system folders, so that a
// library planted in the working folder (a download folder, a share the program was started from)
// is never loaded. The programs' own libraries and COM servers are named by full paths, and the
// system's libraries are found in the system folder as before.
inline void TakeWorkingFolderOutOfLibrarySearch() noexcept {
    ::SetDllDirectoryW(L"");
    ::SetSearchPathMode(BASE_SEARCH_PATH_ENABLE_SAFE_SEARCHMODE | BASE_SEARCH_PATH_PERMANENT);
}

template <typename Fn>
Fn ModuleFunction(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// The module of a system library (loading it from the system folder if need be), which then
// stays loaded for the process's life; null when it cannot be had.
inline HMODULE SystemLibrary(const wchar_t* name) {
    if (HMODULE loaded = ::GetModuleHandleW(name)) return loaded;
    return LoadSystemLibrary(name);
}

// Null when the library or the function is missing.
template <typename Fn>
Fn SystemFunction(const wchar_t* library, const char* name) {
    return ModuleFunction<Fn>(SystemLibrary(library), name);
}

// A system library held for one task and let go after it: what it brings along (its own
// libraries, their memory) is given back when no one else holds it.
class ScopedSystemLibrary {
public:
    explicit ScopedSystemLibrary(const wchar_t* name) : module_(LoadSystemLibrary(name)) {}
    ~ScopedSystemLibrary() {
        if (module_) ::FreeLibrary(module_);
    }
    ScopedSystemLibrary(const ScopedSystemLibrary&) = delete;
    ScopedSystemLibrary& operator=(const ScopedSystemLibrary&) = delete;
    ScopedSystemLibrary(ScopedSystemLibrary&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}

    explicit operator bool() const { return module_ != nullptr; }
    // Null when the library or the function is missing.
    template <typename Fn>
    Fn Function(const char* name) const {
        return ModuleFunction<Fn>(module_, name);
    }

private:
    HMODULE module_;
};

} // namespace kiosk::win
