#pragma once
// The main window's pictures: a holder for each picture it draws, and the one thread that decodes
// the first frame's built-in pictures ahead of the first paint.
#include <windows.h>

#include <array>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/worker_thread.h"
#include "kiosk/call_state.h"
#include "kiosk/kiosk.h"
#include "system/pictures.h"

namespace kiosk::win {

// How the holders get their pictures: a built-in one by its resource, a configured one from its
// file, each cut to a box (0 x 0: the whole picture), and the thread that decodes ahead. The
// real ones by default; tests pass their own.
struct PictureSource {
    // Must not throw for a missing or undecodable resource (an empty picture then), as
    // Picture::FromResource; what it throws all the same is rethrown by the holder's Get.
    std::function<Picture(int resource, int boxWidth, int boxHeight)> resource = &Picture::FromResource;
    // Throws KioskError when the file cannot be read or decoded.
    std::function<Picture(const std::wstring& path, int boxWidth, int boxHeight)> file = &Picture::FromFile;
    // Starts the thread that decodes ahead; an empty WorkerThread when none can be had.
    std::function<WorkerThread(std::function<void()> work)> startThread = [](std::function<void()> work) {
        return WorkerThread(std::move(work));
    };
};

// A picture decoded on first use at the size of the box it is drawn centred in; decoded again
// only when that box changes. A configured file that can no longer be decoded then falls back to
// the built-in picture. A built-in picture may be decoded ahead on another thread
// (PictureSlots::DecodeAhead); its first use then waits for that.
class LazyPicture {
public:
    // Throws what the decode threw (a configured file that went bad: after falling back, so that
    // the next call draws the built-in picture); one attempt per box, not one per paint.
    const Picture& Get(int boxWidth, int boxHeight);
    // Lets the pixels go; the next Get decodes again.
    void Drop() {
        picture_ = Picture();
        box_ = SIZE{-1, -1};
    }
    // A configured file shown instead of the built-in picture.
    bool FromFile() const { return !path_.empty(); }

private:
    friend class PictureSlots;
    void Keep(Picture decoded, SIZE decodedFor);

    const PictureSource* source_ = nullptr;
    int resource_ = 0;
    std::wstring path_; // a configured file; empty for the built-in picture
    Picture picture_;
    SIZE box_{-1, -1};
    std::future<Picture> ahead_;
    SIZE aheadBox_{-1, -1};
    bool onBlack_ = false; // always drawn over black: kept flattened onto it
};

// The holders of the main window's pictures and the thread that decodes ahead. Destroying it
// ends decoding ahead and joins the thread once it has decoded what it was given.
class PictureSlots {
public:
    explicit PictureSlots(PictureSource source = {});
    ~PictureSlots();
    PictureSlots(const PictureSlots&) = delete;
    PictureSlots& operator=(const PictureSlots&) = delete;

    LazyPicture& Status(StatusPicture status) { return status_[static_cast<size_t>(status)]; }
    LazyPicture& Button(ButtonPicture button) { return button_[static_cast<size_t>(button)]; }
    LazyPicture& Logo() { return logo_; }
    LazyPicture& Background() { return background_; }
    // The holder the core names.
    LazyPicture& Slot(PictureSlot slot);
    // The built-in button pictures of this language (before they are first decoded; a holder
    // showing a configured file keeps it).
    void SetLanguage(int language);

    // Replaces the slot's built-in picture by the file's, decoded now for a box of that size (at
    // least 1 x 1), so that a bad file is known at once; throws KioskError when it cannot be read.
    void LoadFile(PictureSlot slot, const std::wstring& path, SIZE box);

    struct AheadOf {
        LazyPicture& picture;
        SIZE box;
    };
    // Decodes these built-in pictures on another thread, in this order and after those of the
    // batches before: one thread takes the batches until the `last` one, and ends after it. A
    // picture from a file, one decoded or being decoded for that box already, is left out. When no
    // thread can be had, they are decoded here and now.
    void DecodeAhead(std::initializer_list<AheadOf> pictures, bool last);
    // No more batches: the thread ends once it has decoded what it has.
    void EndDecodingAhead();
    // Ends decoding ahead and waits for every thread started so far.
    void Join();

private:
    struct AheadQueue;

    PictureSource source_;
    std::array<LazyPicture, 4> status_; // grey, red, green, yellow
    std::array<LazyPicture, 6> button_; // in the order of ButtonPicture
    LazyPicture logo_, background_;
    std::vector<WorkerThread> decoders_;     // of DecodeAhead
    std::shared_ptr<AheadQueue> aheadQueue_; // the batches' thread takes more while this is set
};

} // namespace kiosk::win
