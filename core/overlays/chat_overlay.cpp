/*
 * Bounds how many chat windows exist and drives each window's fade and life. ChatOverlays queues
 * window ids, making room before it shows a new one, and drops an id when Ended reports it.
 * ChatOverlay runs a single window, whose life timer leads into the fade-out.
 */
#include "overlays/chat_overlay.h"

#include <algorithm>

#include "settings/markup.h"

namespace kiosk {

// 0 becomes 5, 1 stays 1, and 3000000 is cut to 2147483.
int ChatLifeSeconds(int storedSeconds) {
    if (storedSeconds < kChatSecondsMin) return kChatSecondsDefault;
    return std::min(storedSeconds, kChatSecondsMax);
}

int ChatOverlayWidth(int screenWidth) { return RoundEven(screenWidth / 1.618); }

ChatOverlayPlan PlanChatOverlay(const std::wstring& message, int storedSeconds, int screenWidth) {
    return ChatOverlayPlan{message, ChatOverlayWidth(screenWidth), ChatLifeSeconds(storedSeconds) * 1000};
}

ChatOverlayLayout ChatLayoutForDpi(int dpi) {
    // At 96 dpi the height is 202 * 96 / 120 = 161.6, rounded to 162.
    if (dpi <= 0) dpi = 96;
    auto scale = [dpi](int at120) { return RoundEven(at120 * static_cast<double>(dpi) / 120.0); };
    return ChatOverlayLayout{scale(202), scale(50), scale(20)};
}

std::size_t ChatOverlays::Shown() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.leaving; }));
}

void ChatOverlays::Show(const ChatOverlayPlan& plan) {
    // Room first: the new window never takes the count past the bound, not even for a moment.
    while (entries_.size() >= kChatAliveMax) {
        // The entry goes before the window is closed, so an Ended call made from inside
        // CloseMessage finds nothing to erase.
        const std::uint64_t gone = entries_.front().id;
        entries_.pop_front();
        view_.CloseMessage(gone);
    }
    if (Shown() >= kChatShownMax) {
        // The search cannot fail, since Shown() has just counted such entries. The one marked
        // stays queued, and counts as alive, until Ended.
        auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.leaving; });
        oldest->leaving = true;
        view_.HideMessage(oldest->id);
    }
    const std::uint64_t id = nextId_++;
    view_.ShowMessage(id, plan); // a window that cannot be made is not counted
    entries_.push_back(Entry{id, false});
}

void ChatOverlays::Ended(std::uint64_t id) noexcept {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it != entries_.end()) entries_.erase(it);
}

void ChatOverlay::SoftShow(const ChatOverlayPlan& plan) {
    window_.SetText(plan.text);
    window_.SetWidth(plan.width);
    // On false the new text and width stay, but the life timer is not restarted.
    if (!fade_.SoftShow()) return;
    fade_.Stop(FadeTimer::Life);
    fade_.Start(FadeTimer::Life, plan.lifeMs);
}

void ChatOverlay::SoftHide() {
    fade_.Stop(FadeTimer::Life);
    fade_.SoftHide();
}

void ChatOverlay::OnTimer(FadeTimer timer) {
    if (timer == FadeTimer::Life) {
        // A tick arriving after SoftHide stopped the timer is ignored.
        if (fade_.Running(FadeTimer::Life)) SoftHide();
        return;
    }
    fade_.OnTimer(timer);
}

} // namespace kiosk
