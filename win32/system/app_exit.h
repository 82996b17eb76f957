#pragma once
// The kiosk process's one way out (kiosk::IProcess over the Windows message loop).
#include <windows.h>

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

private:
    void Request(Kind kind) {
        if (kind_ != Kind::Terminate) kind_ = kind;
        ::PostQuitMessage(0);
    }

    Kind kind_ = Kind::None;
};

// Starts the program's own executable anew, without arguments. Throws KioskError.
void StartOwnExecutable();

} // namespace kiosk::win
