#pragma once
// The media player control hosted through AxHost, reached through its vtable interfaces.
// Each operation reports the control's own result and throws nothing: a control that lacks an
// operation answers E_NOTIMPL, which the caller may take as a gap of the platform.
#include <windows.h>

#include <string>

#include "control/axhost.h"

namespace kiosk::win {

// {6BF52A52-394A-11D3-B153-00C04F79FAA6}
inline constexpr CLSID kMediaPlayerClsid = {0x6BF52A52, 0x394A, 0x11D3, {0xB1, 0x53, 0x00, 0xC0, 0x4F, 0x79, 0xFA, 0xA6}};

struct MediaResult {
    HRESULT hr = S_OK;
    bool ok() const { return SUCCEEDED(hr); }
    // The control does not offer the operation.
    bool unsupported() const { return hr == E_NOTIMPL; }
    // "OK", or "OLE error XXXXXXXX" for logging.
    std::wstring text() const;
};

class MediaPlayer {
public:
    MediaPlayer() = default;
    ~MediaPlayer() { Destroy(); }
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Hosts the player at `rect` in `parent`. Throws KioskError when it cannot be hosted or does
    // not offer its player interface.
    void Create(HWND parent, const RECT& rect);
    void Destroy() noexcept { host_.Destroy(); }
    bool Created() const { return host_.Created(); }
    void Move(const RECT& rect) { host_.Move(rect); }
    void Show(bool visible) { host_.Show(visible); }
    HWND Window() const { return host_.Window(); }
    AxHost& Host() { return host_; }

    // Operations on a player that is not created answer E_UNEXPECTED.
    MediaResult SetUrl(const std::wstring& url);
    // OLE_E_BLANK when the player reports it has no media open (play() is then not called).
    MediaResult Play();
    MediaResult Pause();
    MediaResult Stop();
    // controls.currentPosition := seconds.
    MediaResult SetPosition(double seconds);
    MediaResult SetAutoStart(bool autoStart);
    MediaResult SetUiModeNone();
    MediaResult SetStretchToFit(bool stretch);
    MediaResult SetLoop(bool loop);
    MediaResult SetMute(bool mute);
    // 0..100.
    MediaResult SetVolume(int volume);
    // The control's play state (WMPPlayState numbering: 1 stopped, 2 paused, 3 playing,
    // 8 media ended, ...).
    MediaResult GetPlayState(long& state);

private:
    AxHost host_;
};

} // namespace kiosk::win
