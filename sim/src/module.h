#pragma once
// Module-wide state: the instance handle and the counts that make DllCanUnloadNow honest.
#include <windows.h>

#include <string>

namespace kiosk::sim {

HINSTANCE ModuleInstance();
// Folder of the DLL, without a trailing separator.
std::wstring ModuleFolder();
std::wstring ModulePath();

void ObjectCreated();
void ObjectDestroyed();
void LockModule(bool lock);

} // namespace kiosk::sim
