#include "kiosk/picture_slots.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "base/raii.h"
#include "kiosk/resource_ids.h"

namespace kiosk::win {

const Picture& LazyPicture::Get(int boxWidth, int boxHeight) {
    if (box_.cx == boxWidth && box_.cy == boxHeight) return picture_;
    if (ahead_.valid()) {
        const SIZE decodedFor = std::exchange(aheadBox_, SIZE{-1, -1});
        Picture decoded = ahead_.get(); // what the decode threw is thrown here
        if (decodedFor.cx == boxWidth && decodedFor.cy == boxHeight) {
            Keep(std::move(decoded), decodedFor);
            return picture_;
        }
    }
    const SIZE wanted{boxWidth, boxHeight};
    Keep(Picture(), wanted); // also after a failure: one attempt per box, not one per paint
    if (!path_.empty()) {
        try {
            Keep(source_->file(path_, boxWidth, boxHeight), wanted);
            return picture_;
        } catch (...) {
            path_.clear(); // the file went bad since start-up: the built-in picture from now on
            Keep(source_->resource(resource_, boxWidth, boxHeight), wanted);
            throw;
        }
    }
    Keep(source_->resource(resource_, boxWidth, boxHeight), wanted);
    return picture_;
}

void LazyPicture::Keep(Picture decoded, SIZE decodedFor) {
    picture_ = std::move(decoded);
    if (onBlack_) picture_.FlattenOnto(RGB(0, 0, 0));
    box_ = decodedFor;
}

// The pictures decoded ahead, for the one thread that decodes them in the order they came.
struct PictureSlots::AheadQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::packaged_task<Picture()>> tasks;
    bool closed = false; // no more will come: the thread ends once it has decoded what it has
};

PictureSlots::PictureSlots(PictureSource source) : source_(std::move(source)) {
    // Which built-in picture each holder shows, known before anything is decoded (the
    // background's decode starts before the window is made).
    const int statusIds[] = {IDR_PNG_STAT_GREY, IDR_PNG_STAT_RED, IDR_PNG_STAT_GREEN, IDR_PNG_STAT_YELLOW};
    for (size_t i = 0; i < status_.size(); ++i) status_[i].resource_ = statusIds[i];
    for (LazyPicture& button : button_) button.onBlack_ = true; // the button's place is black beneath it
    SetLanguage(0);
    logo_.resource_ = IDR_PNG_LOGO;
    background_.resource_ = IDR_PNG_BACKGROUND;
    for (LazyPicture* holder : {&logo_, &background_}) holder->source_ = &source_;
    for (LazyPicture& holder : status_) holder.source_ = &source_;
    for (LazyPicture& holder : button_) holder.source_ = &source_;
}

PictureSlots::~PictureSlots() { Join(); }

void PictureSlots::SetLanguage(int language) {
    for (size_t i = 0; i < button_.size(); ++i) {
        LazyPicture& button = button_[i];
        const int resource = IDR_PNG_BTN_CONNECTING + language * IDR_PNG_BTN_LANGUAGE_STEP + static_cast<int>(i);
        if (button.resource_ == resource) continue;
        button.resource_ = resource;
        if (button.path_.empty() && !button.ahead_.valid()) button.Drop();
    }
}

LazyPicture& PictureSlots::Slot(PictureSlot slot) {
    switch (slot) {
    case PictureSlot::Logo: return logo_;
    case PictureSlot::Connecting: return Button(ButtonPicture::Connecting);
    case PictureSlot::Call: return Button(ButtonPicture::Call);
    case PictureSlot::Calling: return Button(ButtonPicture::Calling);
    case PictureSlot::Reject: return Button(ButtonPicture::Reject);
    case PictureSlot::Nobody: return Button(ButtonPicture::Nobody);
    case PictureSlot::Closed: return Button(ButtonPicture::Closed);
    case PictureSlot::Background: break;
    }
    return background_;
}

void PictureSlots::LoadFile(PictureSlot slot, const std::wstring& path, SIZE box) {
    // A box of 0 would mean "the whole picture" to the decoder: a place of no size keeps one pixel.
    const SIZE wanted{std::max<LONG>(box.cx, 1), std::max<LONG>(box.cy, 1)};
    Picture picture = source_.file(path, wanted.cx, wanted.cy);
    LazyPicture& target = Slot(slot);
    target.ahead_ = {}; // a built-in picture decoded ahead is not wanted (its thread ends by itself)
    target.aheadBox_ = SIZE{-1, -1};
    target.path_ = path;
    target.Keep(std::move(picture), wanted);
}

void PictureSlots::DecodeAhead(std::initializer_list<AheadOf> pictures, bool last) {
    std::deque<std::packaged_task<Picture()>> tasks;
    for (const AheadOf& p : pictures) {
        LazyPicture& lazy = p.picture;
        if (!lazy.path_.empty() || lazy.ahead_.valid() || (lazy.box_.cx == p.box.cx && lazy.box_.cy == p.box.cy))
            continue;
        tasks.emplace_back(
            [decode = source_.resource, id = lazy.resource_, box = p.box] { return decode(id, box.cx, box.cy); });
        lazy.ahead_ = tasks.back().get_future();
        lazy.aheadBox_ = p.box;
    }
    if (!aheadQueue_ && !tasks.empty()) {
        auto queue = std::make_shared<AheadQueue>();
        WorkerThread decoder = source_.startThread([queue] {
            const ComThread com;
            const ScopedSystemLibrary codecs = Picture::HoldCodecs(); // loaded once for them all
            std::unique_lock lock(queue->mutex);
            for (;;) {
                queue->changed.wait(lock, [&] { return queue->closed || !queue->tasks.empty(); });
                if (queue->tasks.empty()) return;
                std::packaged_task<Picture()> task = std::move(queue->tasks.front());
                queue->tasks.pop_front();
                lock.unlock();
                task(); // a task keeps what its decode throws for Get
                lock.lock();
            }
        });
        if (decoder) {
            decoders_.push_back(std::move(decoder));
            aheadQueue_ = std::move(queue);
        }
    }
    if (!aheadQueue_) {
        for (auto& task : tasks) task(); // no thread to be had: decoded here and now
        return;
    }
    {
        const std::lock_guard lock(aheadQueue_->mutex);
        for (auto& task : tasks) aheadQueue_->tasks.push_back(std::move(task));
    }
    aheadQueue_->changed.notify_one();
    if (last) EndDecodingAhead(); // a later batch gets a thread of its own
}

void PictureSlots::EndDecodingAhead() {
    if (!aheadQueue_) return;
    {
        const std::lock_guard lock(aheadQueue_->mutex);
        aheadQueue_->closed = true;
    }
    aheadQueue_->changed.notify_one();
    aheadQueue_.reset();
}

void PictureSlots::Join() {
    EndDecodingAhead();
    decoders_.clear(); // each joined, once it has decoded what it was given
}

} // namespace kiosk::win
