#pragma once
// An error box that closes by itself: a kiosk has nobody in front of it to press OK.
#include <windows.h>

#include <string>

namespace kiosk::win {

// Shows a modal error box with one OK button over `owner` and returns once it is closed: by OK,
// after `closeAfterSeconds` (none when 0 or less) as if OK had been pressed, or by WM_QUIT. Its
// own message loop keeps the thread's windows, timers and relayed messages going while it is
// open, so a handler run in that loop may open another one; each box keeps its own time limit.
// Returns what MessageBoxW returned.
int ShowTimedErrorBox(HWND owner, const std::wstring& message, const wchar_t* title, int closeAfterSeconds);

} // namespace kiosk::win
