#include "kiosk/call_state.h"

namespace kiosk {

TCallState StateToCallState(int state) {
    if (state < 0 || state > 6) return TCallState::csNone;
    return static_cast<TCallState>(state + 1);
}

std::wstring StateToStr(int state) {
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

bool CallInProgress(TCallState state) { return state == TCallState::csWait || state == TCallState::csConference; }

} // namespace kiosk
