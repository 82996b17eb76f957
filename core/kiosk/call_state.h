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
// A call is being placed (ringing) or runs: the display must stay on.
bool CallInProgress(TCallState state);
std::wstring StateToStr(int state);

enum class StatusPicture { Grey, Red, Green, Yellow };
// The built-in pictures are numbered in this order (win32/kiosk/resource_ids.h, scripts/gen-images).
enum class ButtonPicture { Connecting, Call, Calling, Reject, Nobody, Closed };

// What a touch on the call button does now, as the visitor (and assistive technology) is told.
using ButtonFace = CallFace;

struct StatePictures {
    bool change = false; // false: keep what is shown (csBeforeInit)
    StatusPicture status = StatusPicture::Grey;
    ButtonPicture button = ButtonPicture::Connecting;
};

StatePictures PicturesForState(TCallState state);

// The face of the button in a state: idle, the kiosk may be closed (opening hours) or telling that
// nobody is available (after a call that found nobody), closed first.
ButtonFace FaceOf(TCallState state, bool closed, bool nobodyShown);
// The state's pictures with the button's picture for the face.
StatePictures PicturesFor(TCallState state, ButtonFace face);
// The connection state as a screen reader reads it.
ConnectionFace ConnectionFaceForState(TCallState state);

} // namespace kiosk
