// KioskMain: entry points, window lifecycle, call state and relayed commands (see kiosk.h for the
// files that define the other groups).
#include "kiosk.h"

#include "kiosk_error.h"
#include "text.h"

namespace kiosk {

KioskMain::KioskMain(Deps deps) : deps_(deps), log_(deps.logFile, deps.clock), chatOverlays_(deps.chat) {}

// ---------------------------------------------------------------------------------------------
// Window lifecycle

void KioskMain::FormCreate() {
    std::wstring loadError;
    try {
        LoadSettings(deps_.registry, deps_.protector, config_);
    } catch (const std::exception& e) {
        // A stored value of the wrong type must not keep the kiosk from starting: it goes on with
        // what was read, and the error is reported like any other once the handler is in place.
        loadError = ErrorText(e);
    }
    // Values set by the organisation win over the kiosk's own (policy.h).
    PolicyResult policy;
    if (deps_.policies) policy = ApplyPolicies(*deps_.policies, config_);
    log_.SetEnabled(config_.bWriteLog);
    if (policy.locks.Any()) WriteLog(L"Settings set by policy: " + JoinPolicyNames(policy.locks));
    for (const auto& line : policy.ignored) WriteLog(line);
    int width = 0, height = 0;
    deps_.view.ScreenSize(width, height);
    CalcMarkupData(config_, width, height, markupData_);
    if (!loadError.empty()) AppException(loadError);
    LoadImages();
    if (config_.bFirstStart) afterMustShowConfigurator_ = true;
}

void KioskMain::FormShow() { SetCallState(TCallState::csNone); }

void KioskMain::SetCallState(TCallState state) {
    callState_ = state;
    ShowPromo(state == TCallState::csNormal, config_, markupData_, afterMustShowConfigurator_,
              [this](const std::wstring& path) { return deps_.view.FileExists(path); }, deps_.promo);
    const StatePictures pictures = PicturesForState(state);
    if (pictures.change) deps_.view.ShowStatePictures(pictures.status, pictures.button);
}

void KioskMain::LoadImages() {
    const std::pair<const std::wstring*, PictureSlot> order[] = {
        {&config_.sImageLogo, PictureSlot::Logo},         {&config_.sImageCall, PictureSlot::Call},
        {&config_.sImageCalling, PictureSlot::Calling},   {&config_.sImageReject, PictureSlot::Reject},
        {&config_.sImageConnecting, PictureSlot::Connecting}, {&config_.sImageBackgound, PictureSlot::Background},
    };
    try {
        for (const auto& [path, slot] : order)
            if (CheckFile(*path)) deps_.view.LoadPicture(slot, *path);
    } catch (const std::exception& e) {
        AppException(ErrorText(e)); // this picture and the later ones keep their built-in pictures
    }
}

bool KioskMain::CheckFile(const std::wstring& path) {
    if (TrimControl(path).empty()) return false;
    if (deps_.view.FileExists(path)) return true;
    WriteLog(L"CheckFile error: " + path);
    return false;
}

void KioskMain::AppException(const std::wstring& message) {
    WriteLog(L"OnAppException: " + message);
    deps_.view.ShowError(message);
}

void KioskMain::actConfiguratorExecute() {
    if (started_) deps_.extensions.ShowConfigurator();
}

void KioskMain::imgCallOrRejectClick() { CallOrReject(); }

// ---------------------------------------------------------------------------------------------
// Relayed commands

void KioskMain::WMKioskCall() {
    if (callState_ == TCallState::csNormal) CallOperator();
}

void KioskMain::WMKioskHangUp() {
    if (callState_ == TCallState::csWait || callState_ == TCallState::csConference) Control().hangUp();
}

void KioskMain::WMKioskConfig() { actConfiguratorExecute(); }

void KioskMain::WMKioskTerminate() { deps_.view.Terminate(); }

IConferencingControl& KioskMain::Control() {
    if (!control_) throw KioskError(L"The conferencing control is not available");
    return *control_;
}

} // namespace kiosk
