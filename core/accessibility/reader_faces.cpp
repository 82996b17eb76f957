#include "accessibility/reader_faces.h"

namespace kiosk {

std::wstring AccessibleCallName(CallFace face) {
    switch (face) {
    case CallFace::Call: return L"Call an operator";
    case CallFace::HangUp: return L"Hang up";
    case CallFace::Connecting: return L"Connecting, please wait";
    case CallFace::Closed: return L"Closed";
    case CallFace::NobodyAvailable: return L"Nobody is available";
    }
    return L"Connecting, please wait";
}

std::wstring AccessibleStateText(ConnectionFace face) {
    switch (face) {
    case ConnectionFace::NotConnected: return L"Not connected";
    case ConnectionFace::ConnectingToServer: return L"Connecting to the server";
    case ConnectionFace::LoggingIn: return L"Logging in";
    case ConnectionFace::Ready: return L"Ready";
    case ConnectionFace::Calling: return L"Calling an operator";
    case ConnectionFace::InCall: return L"In a call";
    }
    return L"Not connected";
}

ReaderScreen ReaderScreenFor(CallFace call, ConnectionFace connection) {
    return ReaderScreen{AccessibleCallName(call), call != CallFace::Connecting, AccessibleStateText(connection)};
}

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
