/*
 * Turns the state of the call button and of the connection into the texts a screen reader gets,
 * and decides which key presses count as a press of that button. ReaderScreenFor gathers the texts
 * and the availability flag into one snapshot. ChangedNames compares two such snapshots, so its
 * caller has to keep the previous one; nothing is remembered here.
 */
#include "accessibility/reader_faces.h"

namespace kiosk {

std::wstring AccessibleCallName(CallFace face, int language) {
    // The switch has no default, so a value outside the enumeration keeps this text.
    VisitorText text = VisitorText::NameConnecting;
    switch (face) {
    case CallFace::Call: text = VisitorText::NameCall; break;
    case CallFace::HangUp: text = VisitorText::NameHangUp; break;
    case CallFace::Connecting: text = VisitorText::NameConnecting; break;
    case CallFace::Closed: text = VisitorText::NameClosed; break;
    case CallFace::NobodyAvailable: text = VisitorText::NameNobody; break;
    }
    return std::wstring(VisitorString(language, text));
}

std::wstring AccessibleStateText(ConnectionFace face, int language) {
    VisitorText text = VisitorText::StateNotConnected;
    switch (face) {
    case ConnectionFace::NotConnected: text = VisitorText::StateNotConnected; break;
    case ConnectionFace::ConnectingToServer: text = VisitorText::StateConnectingToServer; break;
    case ConnectionFace::LoggingIn: text = VisitorText::StateLoggingIn; break;
    case ConnectionFace::Ready: text = VisitorText::StateReady; break;
    case ConnectionFace::Calling: text = VisitorText::StateCalling; break;
    case ConnectionFace::InCall: text = VisitorText::StateInCall; break;
    }
    return std::wstring(VisitorString(language, text));
}

ReaderScreen ReaderScreenFor(CallFace call, ConnectionFace connection, int language) {
    // Closed and NobodyAvailable still report the button as available; only Connecting does not.
    return ReaderScreen{AccessibleCallName(call, language), call != CallFace::Connecting,
                        AccessibleStateText(connection, language)};
}

// Compares the wording, not the faces, so a change of language alone can report both children.
std::vector<ReaderChild> ChangedNames(const ReaderScreen& before, const ReaderScreen& after) {
    std::vector<ReaderChild> changed;
    if (before.callName != after.callName) changed.push_back(ReaderChild::CallButton);
    if (before.stateText != after.stateText) changed.push_back(ReaderChild::ConnectionState);
    return changed;
}

bool PressesCallButton(const KeyPress& press) {
    return press.key != KeyName::Other && !press.ctrl && !press.alt && !press.repeat;
}

} // namespace kiosk
