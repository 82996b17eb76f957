/*
 * Translates the control's state numbers into the kiosk's call state, and that state into what is
 * shown and read out: status picture, button picture, button face and connection face. The
 * functions keep no state and depend on their arguments alone. FaceOf picks what the button means,
 * and PicturesFor lays that face over the pictures of PicturesForState.
 */
#include "kiosk/call_state.h"

namespace kiosk {

TCallState StateToCallState(int state) {
    if (state < 0 || state > 6) return TCallState::csNone;
    // The shift by one skips csBeforeInit, which no number yields: 3 becomes csNormal. The order
    // of TCallState must therefore match the control's numbers.
    return static_cast<TCallState>(state + 1);
}

std::wstring StateToStr(int state) {
    // Indexed by the control's number, not by TCallState, so there is no entry for csBeforeInit.
    static const wchar_t* const names[] = {L"None", L"Connect", L"Login", L"Normal", L"Wait", L"Conference", L"Close"};
    if (state < 0 || state > 6) return L"Unknown";
    return names[state];
}

StatePictures PicturesForState(TCallState state) {
    using S = StatusPicture;
    using B = ButtonPicture;
    switch (state) {
    case TCallState::csBeforeInit: return {false, S::Grey, B::Connecting};
    case TCallState::csNone: return {true, S::Grey, B::Connecting};
    case TCallState::csConnect:
    case TCallState::csLogin: return {true, S::Red, B::Connecting};
    case TCallState::csNormal: return {true, S::Green, B::Call};
    case TCallState::csWait: return {true, S::Yellow, B::Calling};
    case TCallState::csConference: return {true, S::Yellow, B::Reject};
    case TCallState::csClose: return {true, S::Grey, B::Connecting};
    }
    return {true, S::Grey, B::Connecting};
}

ButtonFace FaceOf(TCallState state, bool closed, bool nobodyShown) {
    switch (state) {
    // Only an idle kiosk can look closed or unattended; a running call keeps its hang-up face even
    // when closing time passes.
    case TCallState::csNormal: return closed ? ButtonFace::Closed : nobodyShown ? ButtonFace::NobodyAvailable : ButtonFace::Call;
    case TCallState::csWait:
    case TCallState::csConference: return ButtonFace::HangUp;
    default: return ButtonFace::Connecting;
    }
}

StatePictures PicturesFor(TCallState state, ButtonFace face) {
    // Only the two idle faces replace the button. The others leave the state's picture, since
    // csWait and csConference share HangUp but show different pictures.
    StatePictures pictures = PicturesForState(state);
    if (face == ButtonFace::Closed) pictures.button = ButtonPicture::Closed;
    if (face == ButtonFace::NobodyAvailable) pictures.button = ButtonPicture::Nobody;
    return pictures;
}

ConnectionFace ConnectionFaceForState(TCallState state) {
    switch (state) {
    case TCallState::csConnect: return ConnectionFace::ConnectingToServer;
    case TCallState::csLogin: return ConnectionFace::LoggingIn;
    case TCallState::csNormal: return ConnectionFace::Ready;
    case TCallState::csWait: return ConnectionFace::Calling;
    case TCallState::csConference: return ConnectionFace::InCall;
    default: return ConnectionFace::NotConnected;
    }
}

bool CallInProgress(TCallState state) { return state == TCallState::csWait || state == TCallState::csConference; }

} // namespace kiosk
