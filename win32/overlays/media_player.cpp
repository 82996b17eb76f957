/*
 * Drives the hosted media player through its COM interfaces, with each call turned into a
 * MediaResult. Every operation queries the player interface afresh from host_, so nothing is
 * cached that could outlive the control. Playback calls go on to the controls interface and most
 * options to the settings interface through two small helpers; the rest are set on the player
 * itself. Create has to succeed first.
 */
#include "overlays/media_player.h"

#include <wmp.h>

#include <algorithm>

#include "control/hresult.h"
#include "base/kiosk_error.h"

namespace kiosk::win {

std::wstring MediaResult::text() const { return ok() ? std::wstring(L"OK") : OleErrorText(hr); }

namespace {

// Null when the host has no control or the control lacks the interface; callers answer
// E_UNEXPECTED.
ComPtr<IWMPPlayer4> PlayerOf(AxHost& host) { return host.QueryControl<IWMPPlayer4>(); }

// Runs action with an interface pointer that is valid only during the call; the HRESULT it returns
// becomes the result.
template <typename Action>
MediaResult WithSettings(AxHost& host, Action action) {
    ComPtr<IWMPPlayer4> player = PlayerOf(host);
    if (!player) return {E_UNEXPECTED};
    ComPtr<IWMPSettings> settings;
    HRESULT hr = player->get_settings(settings.put());
    if (FAILED(hr)) return {hr};
    // A getter can succeed and still hand back nothing, so the pointer is tested apart from the
    // result.
    if (!settings) return {E_POINTER};
    return {action(settings.get())};
}

// Follows the same steps as WithSettings, for the playback interface.
template <typename Action>
MediaResult WithControls(AxHost& host, Action action) {
    ComPtr<IWMPPlayer4> player = PlayerOf(host);
    if (!player) return {E_UNEXPECTED};
    ComPtr<IWMPControls> controls;
    HRESULT hr = player->get_controls(controls.put());
    if (FAILED(hr)) return {hr};
    if (!controls) return {E_POINTER};
    return {action(controls.get())};
}

// Automation's true is -1, not 1, so a plain cast of bool would be wrong.
VARIANT_BOOL Bool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

} // namespace

void MediaPlayer::Create(HWND parent, const RECT& rect) {
    host_.Create(parent, kMediaPlayerClsid, rect);
    if (!PlayerOf(host_)) {
        // Unhosted before throwing, so a failed Create does not leave a half-usable control
        // behind.
        host_.Destroy();
        ThrowOleError(L"The media player offers no player interface", E_NOINTERFACE);
    }
}

MediaResult MediaPlayer::SetUrl(const std::wstring& url) {
    ComPtr<IWMPPlayer4> player = PlayerOf(host_);
    if (!player) return {E_UNEXPECTED};
    Bstr text(url);
    return {player->put_URL(text.get())};
}

MediaResult MediaPlayer::Play() {
    return WithControls(host_, [](IWMPControls* controls) {
        // Wine's player opens the URL when it is set and, when that failed, play() dereferences
        // the missing media graph. Such a player answers S_FALSE for the position; a player that
        // has its media answers S_OK.
        double position = 0;
        // S_FALSE is a success code, so SUCCEEDED would miss it. Any other answer, even a failure,
        // goes on to play().
        if (controls->get_currentPosition(&position) == S_FALSE) return OLE_E_BLANK;
        return controls->play();
    });
}

MediaResult MediaPlayer::Pause() {
    return WithControls(host_, [](IWMPControls* controls) { return controls->pause(); });
}

MediaResult MediaPlayer::Stop() {
    return WithControls(host_, [](IWMPControls* controls) { return controls->stop(); });
}

MediaResult MediaPlayer::SetPosition(double seconds) {
    return WithControls(host_, [&](IWMPControls* controls) { return controls->put_currentPosition(seconds); });
}

MediaResult MediaPlayer::SetAutoStart(bool autoStart) {
    return WithSettings(host_, [&](IWMPSettings* settings) { return settings->put_autoStart(Bool(autoStart)); });
}

MediaResult MediaPlayer::SetUiModeNone() {
    ComPtr<IWMPPlayer4> player = PlayerOf(host_);
    if (!player) return {E_UNEXPECTED};
    Bstr mode(L"none");
    return {player->put_uiMode(mode.get())};
}

MediaResult MediaPlayer::SetStretchToFit(bool stretch) {
    ComPtr<IWMPPlayer4> player = PlayerOf(host_);
    if (!player) return {E_UNEXPECTED};
    return {player->put_stretchToFit(Bool(stretch))};
}

MediaResult MediaPlayer::SetLoop(bool loop) {
    return WithSettings(host_, [&](IWMPSettings* settings) {
        Bstr mode(L"loop");
        return settings->setMode(mode.get(), Bool(loop));
    });
}

MediaResult MediaPlayer::SetMute(bool mute) {
    return WithSettings(host_, [&](IWMPSettings* settings) { return settings->put_mute(Bool(mute)); });
}

MediaResult MediaPlayer::SetVolume(int volume) {
    // Out-of-range values are clamped, not refused: 150 becomes 100 and -5 becomes 0.
    const LONG level = std::clamp(volume, 0, 100);
    return WithSettings(host_, [&](IWMPSettings* settings) { return settings->put_volume(level); });
}

MediaResult MediaPlayer::GetPlayState(long& state) {
    ComPtr<IWMPPlayer4> player = PlayerOf(host_);
    if (!player) return {E_UNEXPECTED};
    WMPPlayState value = wmppsUndefined;
    const HRESULT hr = player->get_playState(&value);
    // On failure the caller's state keeps its previous value, so the result must be checked first.
    if (SUCCEEDED(hr)) state = static_cast<long>(value);
    return {hr};
}

} // namespace kiosk::win
