#pragma once
// The kiosk process's one way out (kiosk::IProcess over the Windows message loop).
#include <windows.h>

#include <functional>
#include <string>

#include "base/process.h"

namespace kiosk::win {

class AppExit final : public kiosk::IProcess {
public:
    enum class Kind { None, Terminate, Restart };

    // Both post WM_QUIT: every modal loop (a message box, a dialog) ends when it receives it and
    // posts it again, so the loops are left one by one from the inside out until the main loop
    // ends; the owner then destroys the windows and the control, and restarts when asked.
    // A request to end wins over a request to restart.
    void Terminate() override { Request(Kind::Terminate); }
    void Restart() override { Request(Kind::Restart); }

    Kind Requested() const { return kind_; }

    // Once the loop has ended and the windows are gone (the new process looks for the main
    // window and would hand itself over to it): when a restart was asked for, starts the
    // executable at `exePath` anew. A start that fails is handed to `log` as the line
    // "Restart failed: <reason>", and this process ends all the same. True when a new process
    // was started.
    bool FinishRestart(const std::wstring& exePath, const std::function<void(const std::wstring&)>& log) const noexcept;

private:
    void Request(Kind kind) {
        if (kind_ != Kind::Terminate) kind_ = kind;
        ::PostQuitMessage(0);
    }

    Kind kind_ = Kind::None;
};

// Starts the executable at `path` as a new process, without arguments. Throws KioskError.
void StartExecutable(const std::wstring& path);

} // namespace kiosk::win
