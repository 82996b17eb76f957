// KioskMain: entry points, window lifecycle, call state and relayed commands (see kiosk.h for the
// files that define the other groups).
#include "kiosk/kiosk.h"

#include "base/kiosk_error.h"
#include "base/text.h"

namespace kiosk {

KioskMain::KioskMain(Deps deps, StartOptions options)
    : deps_(deps),
      afterMustCall_(options.callOnFirstAbook),
      afterMustShowConfigurator_(options.showConfigurator),
      log_(deps.logFile, deps.clock),
      chatOverlays_(deps.chat),
      unattended_(UnattendedCalling::Deps{*this, log_, deps.random, config_, extConfig_, userCache_}),
      display_(deps.power, log_),
      pinLockout_(deps.ticks) {}

void KioskMain::OnTimer(int id) noexcept {
    try {
        switch (id) {
        case kTimerNobody: EndNobody(); break;
        case kTimerOpeningHours: CheckOpeningHours(); break;
        default: unattended_.OnTimer(id); break;
        }
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e)); // no visitor is waiting on a timer: logged, no box
    } catch (...) {
        ContainEventError(L"Unknown error");
    }
}

// ---------------------------------------------------------------------------------------------
// Window lifecycle

void KioskMain::FormCreate() {
    // Every value that can be read is used; each one that cannot is logged now and shown in one
    // box once the kiosk runs (ShowStartupErrors), so that one bad value neither hides the later
    // ones nor keeps the kiosk from connecting.
    const SettingsLoadReport report = LoadSettingsReporting(deps_.registry, deps_.protector, config_);
    // A clear-text password in the kiosk's key is protected before policies lay their values over
    // the record (a password set by policy is never written into the kiosk's key).
    const std::wstring storedPassword = config_.sPassword;
    // Values set by the organisation win over the kiosk's own (policy.h).
    PolicyResult policy;
    if (deps_.policies) policy = ApplyPolicies(*deps_.policies, config_);
    LoadExtendedSettings(deps_.registry, extConfig_);
    PolicyResult extendedPolicy;
    if (deps_.policies) extendedPolicy = ApplyExtendedPolicies(*deps_.policies, extConfig_);
    log_.SetEnabled(config_.bWriteLog);
    log_.SetSizeLimit(LogSizeLimitBytes(extConfig_));
    const LanguageChoice language = ChooseLanguage(extConfig_.sLanguage, deps_.view.DisplayLanguage());
    language_ = language.language;
    deps_.view.SetLanguage(language_);
    // Text that cannot be read leaves the kiosk open at all hours: a kiosk closed by a typing
    // error would turn every visitor away without anybody noticing.
    ParsedOpeningHours hours = ParseOpeningHours(extConfig_.sOpeningHours);
    hours_ = std::move(hours.hours);
    if (policy.locks.Any()) WriteLog(L"Settings set by policy: " + JoinPolicyNames(policy.locks));
    for (const auto& line : policy.ignored) WriteLog(line);
    for (const std::wstring& error : report.errors) StartupError(error);
    for (const std::wstring& note : report.notes) WriteLog(note);
    if (report.plainTextPassword) ProtectStoredPassword(storedPassword);
    for (const auto& line : extendedPolicy.ignored) WriteLog(line);
    if (!language.note.empty()) WriteLog(language.note);
    if (!hours.error.empty()) WriteLog(hours.error + L"; the kiosk is open at all hours");
    int width = 0, height = 0;
    deps_.view.ScreenSize(width, height);
    LayOut(width, height);
    LoadImages();
    if (config_.bFirstStart) afterMustShowConfigurator_ = true;
    display_.SetAlways(extConfig_.iKeepDisplayOn);
}

void KioskMain::LayOut(int screenWidth, int screenHeight) {
    CalcMarkupData(config_, screenWidth, screenHeight, markupData_);
    deps_.view.SetMarkup(markupData_);
}

void KioskMain::FormShow() {
    SetCallState(TCallState::csNone);
    CheckOpeningHours();
}

void KioskMain::SetCallState(TCallState state) {
    callState_ = state;
    if (state != TCallState::csNormal && nobodyShown_) {
        nobodyShown_ = false; // a call or a lost connection says more than the picture
        if (timers_) timers_->StopTimer(kTimerNobody);
    }
    // The state's pictures first, the promo after them: what the promo's player does when it starts
    // or stops may take a while, and the visitor must see the new state at once.
    ShowPictures();
    StartPromo(state == TCallState::csNormal);
    display_.SetCallInProgress(CallInProgress(state));
    unattended_.CallStateChanged(state);
}

void KioskMain::ShowPictures() {
    const StatePictures pictures = PicturesFor(callState_, CallButtonFace());
    if (pictures.change) deps_.view.ShowStatePictures(pictures.status, pictures.button);
    // What a screen reader is told follows the pictures: the same face, in the visitor's language.
    deps_.view.ShowReaderScreen(ReaderScreenFor(CallButtonFace(), ConnectionFaceForState(callState_), language_));
}

std::wstring KioskMain::CallButtonName() const { return AccessibleCallName(CallButtonFace(), language_); }

void KioskMain::CheckOpeningHours() {
    if (!hours_.Limited()) return;
    const std::int64_t nowMs = deps_.clock.UtcNowMs();
    const std::int64_t now = nowMs / 1000 - (nowMs % 1000 < 0);
    const bool closed = !hours_.IsOpenAt(now, deps_.clock);
    // One timer to the next change, set anew each time: a timer that fires early (or a clock set
    // back) finds no change yet and waits again for the same instant.
    if (timers_) {
        if (const auto next = hours_.NextChangeAfter(now, deps_.clock))
            timers_->StartTimer(kTimerOpeningHours, *next * 1000 - nowMs);
    }
    if (closed == closed_) return;
    closed_ = closed;
    WriteLog(closed ? L"Opening hours: closed" : L"Opening hours: open");
    ShowPictures();
}

void KioskMain::TimeChanged() noexcept {
    try {
        CheckOpeningHours();
    } catch (const std::exception& e) {
        ContainEventError(ErrorText(e));
    } catch (...) {
        ContainEventError(L"Unknown error");
    }
}

void KioskMain::NobodyAnswered() {
    // Without timers the picture would never go: the button stays as it was.
    if (extConfig_.iNoOperatorSeconds == 0 || !timers_ || callState_ != TCallState::csNormal) return;
    nobodyShown_ = true;
    timers_->StartTimer(kTimerNobody, static_cast<std::int64_t>(extConfig_.iNoOperatorSeconds) * 1000);
    ShowPictures();
}

void KioskMain::EndNobody() {
    if (!nobodyShown_) return;
    nobodyShown_ = false;
    if (timers_) timers_->StopTimer(kTimerNobody);
    ShowPictures();
}

void KioskMain::StartPromo(bool show) {
    ShowPromo(show, config_, markupData_, afterMustShowConfigurator_,
              [this](const std::wstring& path) { return deps_.view.FileExists(path); }, deps_.promo);
}

void KioskMain::LoadImages() {
    // Each picture goes with its place at the screen's size, the size the window has.
    const WindowGeometry layout = ApplyMarkup(markupData_, markupData_.ScreenWidth, markupData_.ScreenHeight);
    const struct {
        const std::wstring& path;
        PictureSlot slot;
        const Rect& box;
    } order[] = {
        {config_.sImageLogo, PictureSlot::Logo, layout.logo},
        {config_.sImageCall, PictureSlot::Call, layout.call},
        {config_.sImageCalling, PictureSlot::Calling, layout.call},
        {config_.sImageReject, PictureSlot::Reject, layout.call},
        {config_.sImageConnecting, PictureSlot::Connecting, layout.call},
        {config_.sImageBackgound, PictureSlot::Background, layout.background},
        {extConfig_.sImageNoOperator, PictureSlot::Nobody, layout.call},
        {extConfig_.sImageClosed, PictureSlot::Closed, layout.call},
    };
    try {
        for (const auto& picture : order)
            if (CheckFile(picture.path)) deps_.view.LoadPicture(picture.slot, picture.path, picture.box);
    } catch (const std::exception& e) {
        StartupError(ErrorText(e)); // this picture and the later ones keep their built-in pictures
    }
}

void KioskMain::StartupError(const std::wstring& message) {
    WriteLog(AppExceptionLine(message));
    startupErrors_.push_back(message);
}

void KioskMain::ShowStartupErrors() {
    if (startupErrors_.empty()) return;
    std::wstring text;
    for (const std::wstring& error : startupErrors_) text += (text.empty() ? L"" : L"\r\n") + error;
    startupErrors_.clear();
    ShowErrorBox(text);
}

void KioskMain::ProtectStoredPassword(const std::wstring& password) {
    // A password left in clear text by earlier storage is protected at the first start that
    // finds it, not only when somebody presses OK in the configurator.
    try {
        StoreProtectedPassword(deps_.registry, deps_.protector, password);
        WriteLog(L"The stored password was in clear text; it is now stored protected");
    } catch (const std::exception& e) {
        WriteLog(L"The stored password is in clear text and could not be stored protected: " + ErrorText(e));
    }
}

void KioskMain::ShowErrorBox(const std::wstring& message) {
    if (errorBoxOpen_) return;
    WriteLog(L"Error box: " + message);
    errorBoxOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{errorBoxOpen_};
    deps_.view.ShowError(message, kErrorBoxSeconds);
}

bool KioskMain::CheckFile(const std::wstring& path) {
    if (TrimControl(path).empty()) return false;
    if (deps_.view.FileExists(path)) return true;
    WriteLog(L"CheckFile error: " + path);
    return false;
}

void KioskMain::AppException(const std::wstring& message) {
    WriteLog(AppExceptionLine(message));
    ShowErrorBox(message);
}

void KioskMain::actConfiguratorExecute() {
    if (extConfig_.iConfiguratorShortcut == 0) {
        WriteLog(L"Ctrl+Shift+F12 ignored: the configurator's shortcut is turned off");
        return;
    }
    if (started_) ShowConfigurator();
}

void KioskMain::ShowConfigurator() {
    // One configurator at a time: a relayed "-config" or the shortcut while one is open (its loop
    // delivers both) would put a second one over it, and two OKs would mean two restarts.
    if (configuratorOpen_ || restartRequested_ || terminateRequested_) return;
    configuratorOpen_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{configuratorOpen_};
    if (!PinAllowsConfigurator()) {
        ConfiguratorDueDone();
        return;
    }
    Configurator model(Configurator::Deps{deps_.registry, deps_.protector, control_,
                                          [this](const std::wstring& line) { WriteLog(line); }, deps_.policies});
    bool ok = false;
    try {
        ok = deps_.configurator.ShowConfigurator(model);
    } catch (...) {
        ConfiguratorDueDone();
        throw;
    }
    if (!ok) {
        ConfiguratorDueDone();
        return;
    }
    // A "-terminate" that arrived while the dialog was open (its loop delivers it) wins: the
    // settings are stored, but the kiosk that was told to end is not started anew.
    if (terminateRequested_) {
        WriteLog(L"Settings stored: not restarting, the kiosk is ending");
        return;
    }
    restartRequested_ = true;
    WriteLog(L"Settings stored: restarting");
    deps_.process.Restart();
}

bool KioskMain::PinAllowsConfigurator() {
    // Read at each opening: a PIN set or cleared while the kiosk runs (set-pin, a policy that
    // arrives) holds from the next opening on, without a restart.
    const ConfiguratorPin pin = ReadConfiguratorPin(deps_.registry, deps_.policies);
    for (const std::wstring& line : pin.ignored) WriteLog(line);
    if (!pin.Required()) return true;
    if (pin.invalid) {
        WriteLog(std::wstring(L"Configurator PIN: the value ") + (pin.fromPolicy ? L"set by policy" : L"in the settings") +
                 L" is not a PIN hash (format 1, 53 bytes or 106 hex digits); the configurator stays closed");
        return false;
    }
    PinPrompt prompt(*pin.hash, pinLockout_, deps_.ticks, [this](const std::wstring& line) { WriteLog(line); });
    return deps_.pinPrompt.AskPin(prompt);
}

void KioskMain::ConfiguratorDueDone() {
    // The configurator that this process was started for has closed and no restart follows: from
    // now on the promo shows as in any other process, at once when the kiosk is idle already.
    if (!afterMustShowConfigurator_) return;
    afterMustShowConfigurator_ = false;
    if (callState_ == TCallState::csNormal) StartPromo(true);
}

void KioskMain::imgCallOrRejectClick() { CallOrReject(); }

// ---------------------------------------------------------------------------------------------
// Relayed commands

void KioskMain::WMKioskCall() {
    if (callState_ == TCallState::csNormal) CallOperator();
}

void KioskMain::WMKioskHangUp() {
    if (callState_ == TCallState::csWait || callState_ == TCallState::csConference) {
        unattended_.Stop(L"-hangup");
        Control().hangUp();
    }
}

// Not through the shortcut's action: "Configurator Shortcut" = 0 turns off only the keys, and a
// relayed "-config" needs a program run on the terminal itself.
void KioskMain::WMKioskConfig() {
    if (started_) ShowConfigurator();
}

void KioskMain::WMKioskTerminate() {
    terminateRequested_ = true;
    deps_.view.Terminate();
}

IConferencingControl& KioskMain::Control() {
    if (!control_) throw KioskError(L"The conferencing control is not available");
    return *control_;
}

} // namespace kiosk
