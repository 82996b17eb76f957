#pragma once
// The kiosk's call state and how the control's numeric states map onto it.
#include <cstdint>
#include <string>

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
enum class ButtonPicture { Connecting, Call, Calling, Reject };

struct StatePictures {
    bool change = false; // false: keep what is shown (csBeforeInit)
    StatusPicture status = StatusPicture::Grey;
    ButtonPicture button = ButtonPicture::Connecting;
};

StatePictures PicturesForState(TCallState state);

} // namespace kiosk
