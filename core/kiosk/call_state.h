#pragma once
// The kiosk's call state and how the control's numeric states map onto it.
#include <cstdint>
#include <string>

#include "accessibility/reader_faces.h"

namespace kiosk {

enum class TCallState : std::uint8_t {
    csBeforeInit,
    csNone,
    csConnect,
    csLogin,
    csNormal,
    csWait,
    csConference,
    csClose,
};

TCallState StateToCallState(int state);
std::wstring StateToStr(int state);

enum class StatusPicture { Grey, Red, Green, Yellow };
enum class ButtonPicture { Connecting, Call, Calling, Reject };

struct StatePictures {
    bool change = false; // false: keep what is shown (csBeforeInit)
    StatusPicture status = StatusPicture::Grey;
    ButtonPicture button = ButtonPicture::Connecting;
};

StatePictures PicturesForState(TCallState state);

// The call button's face and the connection state as a screen reader names them: the button says
// what a touch does in the state (a touch while connecting does nothing, one while it rings or in
// a conference hangs up).
CallFace CallFaceForState(TCallState state);
ConnectionFace ConnectionFaceForState(TCallState state);

} // namespace kiosk
