#pragma once
// The process around the kiosk: its one way out, for "-terminate", for closing the main window
// and for the restart after the configurator's OK.
#include <string>

namespace kiosk {

class IProcess {
public:
    virtual ~IProcess() = default;
    // Asks for the end of the process and returns at once. The end is orderly: every nested
    // message loop (an error box, a dialog) is left first, then the windows and the control are
    // destroyed, then the process ends with exit code 0. Never destroys a window from inside a
    // box's loop.
    virtual void Terminate() = 0;
    // The same end, after which the program's own executable is started anew without arguments.
    // A Terminate asked for after it (before the loops have been left) wins: no restart.
    virtual void Restart() = 0;
};

// The command line of a restart: the executable's full path alone, quoted when it contains a
// blank (or a tab), so that the new process gets no arguments.
std::wstring RestartCommandLine(const std::wstring& exePath);

// The session log's line for a restart whose new process could not be started (the old process
// ends all the same: no window is left to show it on, and a box would keep the process alive).
inline constexpr wchar_t kRestartFailedPrefix[] = L"Restart failed: ";

} // namespace kiosk
