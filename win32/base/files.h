#pragma once
// Files, paths and the process's environment: one definition of each, so that no caller picks a
// copy with another meaning.
#include <string>

namespace kiosk::win {

// True when a file exists at `path`. A link counts by its target (a link to a missing file is no
// file), and a folder is no file.
bool FileExists(const std::wstring& path);

// The full path of this process's executable, however long; "" when the system cannot tell.
std::wstring ModulePath();
// The file name of this process's executable (name and extension, no folder); "" as ModulePath.
std::wstring ModuleFileName();

// The value of an environment variable, however long; "" when it is unset or empty.
std::wstring EnvironmentVariable(const wchar_t* name);

} // namespace kiosk::win
