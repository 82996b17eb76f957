#pragma once
// What the main window tells a screen reader and which keys stand for a touch of the call button.
// The window exposes itself as a client with two children: the call button, named by what a touch
// does now, and the connection state as text. The texts come from here; the window only hands them on.
#include <cstdint>
#include <string>
#include <vector>

#include "language/language.h"

namespace kiosk {

// The faces of the call button as a reader names them.
enum class CallFace : std::uint8_t { Call, HangUp, Connecting, Closed, NobodyAvailable };
// The connection state as a reader reads it.
enum class ConnectionFace : std::uint8_t { NotConnected, ConnectingToServer, LoggingIn, Ready, Calling, InCall };

// "Call an operator", "Hang up", "Connecting, please wait", "Closed", "Nobody is available" in
// English; the visitor's language from its table of texts.
std::wstring AccessibleCallName(CallFace face, int language = kEnglish);
std::wstring AccessibleStateText(ConnectionFace face, int language = kEnglish);

// The children of the main window's accessible object, by their child identifiers (0 is the
// window itself, as Active Accessibility counts).
enum class ReaderChild : long { Window = 0, CallButton = 1, ConnectionState = 2 };
inline constexpr long kReaderChildCount = 2;

// What a reader is told about the main window at one moment.
struct ReaderScreen {
    std::wstring callName;
    // False while a touch of the button does nothing (the kiosk is still connecting): the button
    // is then reported unavailable, as a greyed button is.
    bool callAvailable = false;
    std::wstring stateText;
    bool operator==(const ReaderScreen&) const = default;
};

ReaderScreen ReaderScreenFor(CallFace call, ConnectionFace connection, int language = kEnglish);

// The children whose name differs between two screens, in child order: each gets a name-change
// event, so that a reader speaks the new name (nothing is announced for what stayed).
std::vector<ReaderChild> ChangedNames(const ReaderScreen& before, const ReaderScreen& after);

// A key press on the main window, as the window saw it.
enum class KeyName : std::uint8_t { Enter, Space, Other };
struct KeyPress {
    KeyName key = KeyName::Other;
    bool ctrl = false;
    bool alt = false;
    // The key was down already: a held key repeats its press, which must not call again.
    bool repeat = false;
};

// Enter and Space alone do what a touch of the call button does (keypads and switch access send
// one of them); any other key, a chord with Ctrl or Alt and a held key's repeats do nothing.
bool PressesCallButton(const KeyPress& press);

} // namespace kiosk
