#pragma once
// Where Windows calls the kiosk (a window or dialog procedure, a timer, an event), no exception
// may cross back: it is contained here, turned into its message and handed to the one who
// reports it. Window<T> and DialogBase both contain through this, each window and dialog saying in
// its OnError how it reports (the main window through the application's handler, an overlay
// only to the log, a dialog in an error box).
#include <exception>
#include <string>
#include <utility>

#include "base/kiosk_error.h"

namespace kiosk::win {

// The message of the exception being handled: its text, or "Unknown error" for anything that is
// not a std::exception. Only inside a catch block.
inline std::wstring CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return L"Unknown error";
    }
}

// Runs `action`; whatever it throws goes as its message to `report`. A report that throws in turn
// is dropped. True when the action ended without an exception.
template <typename Action, typename Report>
bool Contain(Action&& action, Report&& report) noexcept {
    try {
        std::forward<Action>(action)();
        return true;
    } catch (...) {
        try {
            std::forward<Report>(report)(CurrentErrorText());
        } catch (...) {
        }
        return false;
    }
}

} // namespace kiosk::win
