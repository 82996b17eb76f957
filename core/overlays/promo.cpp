#include "overlays/promo.h"

#include <algorithm>

namespace kiosk {

namespace {
// Refusals differ only by operation and result: a handful in practice. The bound keeps a player
// that answers a new code every time from growing the list without end.
constexpr size_t kMaxRemembered = 64;
} // namespace

Rect PromoArea(const TMarkupData& d) {
    const int left = d.Margins.Left + d.ContentWidth;
    const int top = d.Margins.Top + d.LogoHeight + kBarHeight;
    return Rect{left, top, left + d.VideoWidth, top + d.VideoHeight};
}

void PlacePromo(const TMarkupData& data, IPromoView& view) {
    if (view.Created()) view.Place(PromoArea(data));
}

void ShowPromo(bool show, const TMarkupConfig& config, const TMarkupData& data, bool afterMustShowConfigurator,
               const std::function<bool(const std::wstring&)>& fileExists, IPromoView& view) {
    if (!view.Created() || afterMustShowConfigurator || !fileExists(config.sVideo)) return;
    if (show) {
        view.Place(PromoArea(data));
        view.SoftShow();
        view.Play(config.sVideo);
    } else if (view.Visible()) {
        view.Stop();
        view.SoftHide();
    }
}

template <typename F>
bool PromoPlayback::Step(F&& action) {
    try {
        action();
        return true;
    } catch (const PlayerRefusal& refusal) {
        const std::wstring line = L"Promo player: " + refusal.message() +
                                  (refusal.notImplemented() ? L" (not offered by this player; going on)" : L"");
        if (std::find(logged_.begin(), logged_.end(), line) == logged_.end()) {
            if (logged_.size() < kMaxRemembered) logged_.push_back(line);
            log_(line);
        }
        return false;
    }
}

void PromoPlayback::Play(const std::wstring& fileName) {
    if (!fileExists_(fileName)) return;
    Step([&] { player_.SetUiMode(L"none"); });
    Step([&] { player_.SetStretchToFit(true); });
    Step([&] { player_.SetMode(L"loop", true); });
    Step([&] { player_.SetVolume(kPromoVolume); });
    Step([&] { player_.SetMute(false); });
    const bool rewound = opened_ == fileName && Step([&] { player_.Rewind(); });
    const bool given = rewound || Step([&] { player_.SetUrl(fileName); });
    playing_ = true;
    const bool played = Step([&] { player_.Play(); });
    // A player that could not play what it was given (a file it cannot open) is given it again
    // the next time, not rewound.
    opened_ = given && played ? fileName : std::wstring();
}

void PromoPlayback::Pause() {
    playing_ = false;
    Step([&] { player_.Pause(); });
}

void PromoPlayback::OwnerHidden() {
    Step([&] { player_.Pause(); });
}

void PromoPlayback::OwnerShown() {
    if (playing_) Step([&] { player_.Play(); });
}

} // namespace kiosk
