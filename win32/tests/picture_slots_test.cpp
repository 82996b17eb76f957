// The main window's picture slots and the thread that decodes the first frame's pictures ahead:
// batches taken in order by one thread, closing while a batch is decoded, joining at the end, a
// decode that throws, and the ways without a thread. The decoders are the test's own (they note
// the thread they run on, and can hold or fail a decode); the pictures they hand back are real.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/kiosk_error.h"
#include "base/raii.h"
#include "kiosk/picture_slots.h"
#include "kiosk/resource_ids.h"
#include "process_figures.h"

namespace {

using kiosk::ButtonPicture;
using kiosk::KioskError;
using kiosk::PictureSlot;
using kiosk::StatusPicture;
using kiosk::test::HandleCount;
using kiosk::test::ThreadCount;
using kiosk::win::LazyPicture;
using kiosk::win::Picture;
using kiosk::win::PictureSlots;
using kiosk::win::PictureSource;
using kiosk::win::UniqueHandle;
using kiosk::win::WorkerThread;

// An opaque 3 x 130 PNG: cut to a box, its height tells the box it was decoded for.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, 0x00, 0x82, 0x08, 0x06, 0x00, 0x00, 0x00, 0x83, 0xc4, 0x72, 0xc2, 0x00, 0x00, 0x00, 0x35, 0x49, 0x44, 0x41,
    0x54, 0x78, 0xda, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x9f, 0xa1, 0xe1, 0x7f, 0x03, 0xd7, 0x09, 0x39, 0x06, 0x06, 0x18, 0xe3,
    0xff, 0xff, 0xff, 0x0e, 0x0c, 0x30, 0x06, 0x58, 0x05, 0x9c, 0x01, 0x54, 0xc1, 0x30, 0xaa, 0x67, 0x54, 0xcf, 0xa8, 0x9e,
    0x51, 0x3d, 0xa3, 0x7a, 0x46, 0xf5, 0xd0, 0x4c, 0x0f, 0x00, 0x87, 0x4f, 0x1b, 0x07, 0x6e, 0xe7, 0xac, 0x48, 0x00, 0x00,
    0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};
constexpr int kPngHeight = 130;

std::wstring TempPath(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const DWORD n = ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, n) + name;
}

void WriteBytes(const std::wstring& path, const void* data, DWORD size) {
    kiosk::win::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(file && ::WriteFile(file.get(), data, size, &written, nullptr) && written == size);
}

const std::wstring& PngPath() {
    static const std::wstring path = [] {
        std::wstring p = TempPath(L"kiosk-picture-slots.png");
        WriteBytes(p, kPng, sizeof(kPng));
        return p;
    }();
    return path;
}

// Waits (bounded) until the process has `count` threads again; answers the count it saw last.
int AwaitThreadCount(int count) {
    int now = ThreadCount();
    for (DWORD start = ::GetTickCount(); now != count && ::GetTickCount() - start < 5000; now = ThreadCount()) ::Sleep(10);
    return now;
}

// The test's decoder of built-in pictures: decodes the PNG cut to the box, notes each decode
// (resource and thread) in order, and can hold a resource's decode until released, or fail it.
struct Decoder {
    struct Call {
        int resource;
        DWORD thread;
        int height; // of the box asked for
    };
    std::mutex mutex;
    std::vector<Call> calls;
    int holdResource = 0;        // its decode waits for `release`
    DWORD holdMs = 5000;         // for at most this long
    int failResource = 0;        // its decode throws...
    std::atomic<int> failures{1}; // ...this many times
    UniqueHandle holding{::CreateEventW(nullptr, TRUE, FALSE, nullptr)}; // set when the held decode began
    UniqueHandle release{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<int> threadsAsked{0};
    std::atomic<int> threadsStarted{0};
    bool threadsAvailable = true;

    Picture Decode(int resource, int boxWidth, int boxHeight) {
        {
            const std::lock_guard lock(mutex);
            calls.push_back({resource, ::GetCurrentThreadId(), boxHeight});
        }
        if (resource == holdResource) {
            ::SetEvent(holding.get());
            ::WaitForSingleObject(release.get(), holdMs);
        }
        if (resource == failResource && failures.fetch_sub(1) > 0)
            throw KioskError(L"built-in " + std::to_wstring(resource) + L" is corrupt");
        return Picture::FromFile(PngPath(), boxWidth, boxHeight);
    }
    PictureSource Source() {
        PictureSource source;
        source.resource = [this](int id, int w, int h) { return Decode(id, w, h); };
        source.startThread = [this](std::function<void()> work) {
            ++threadsAsked;
            if (!threadsAvailable) return WorkerThread();
            ++threadsStarted;
            return WorkerThread(std::move(work));
        };
        return source;
    }
    std::vector<Call> Calls() {
        const std::lock_guard lock(mutex);
        return calls;
    }
    std::vector<int> Resources() {
        std::vector<int> out;
        for (const Call& c : Calls()) out.push_back(c.resource);
        return out;
    }
};

// Destroys the slots on a thread of its own and waits for that at most `ms`: true when it was
// done in time. A destructor that hangs fails the test instead of holding it until its time-out
// (the stuck thread and the slots are then left as they are).
bool DestroyWithin(std::unique_ptr<PictureSlots>& slots, DWORD ms) {
    PictureSlots* owned = slots.release();
    const HANDLE thread = ::CreateThread(
        nullptr, 0, [](void* p) -> DWORD { delete static_cast<PictureSlots*>(p); return 0; }, owned, 0, nullptr);
    if (!thread) {
        delete owned;
        return true;
    }
    const bool done = ::WaitForSingleObject(thread, ms) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    return done;
}

class PictureSlotsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest keeps a thread's traces in storage that, on Windows, starts a thread of its
        // own at its first use, to watch for the thread's end: started here, before any count.
        SCOPED_TRACE("warming up");
        // The first decodes load the codecs and whatever they bring; counted from after them.
        Decoder decoder;
        PictureSlots slots(decoder.Source());
        slots.DecodeAhead({{slots.Logo(), SIZE{3, 10}}}, true);
        slots.Logo().Get(3, 10);
    }
    void SetUp() override {
        threads_ = ThreadCount();
        ASSERT_GT(threads_, 0) << "no thread snapshot";
    }
    int threads_ = 0;
    const DWORD self_ = ::GetCurrentThreadId();
};

TEST_F(PictureSlotsTest, OneThreadDecodesTheBatchesInOrderAndEndsAfterTheLast) {
    Decoder decoder;
    PictureSlots slots(decoder.Source());
    slots.DecodeAhead({{slots.Background(), SIZE{3, 100}}}, false);
    slots.DecodeAhead({{slots.Logo(), SIZE{3, 20}},
                       {slots.Button(ButtonPicture::Connecting), SIZE{3, 30}},
                       {slots.Status(StatusPicture::Grey), SIZE{0, 0}}},
                      true);
    EXPECT_EQ(slots.Background().Get(3, 100).Height(), 100);
    EXPECT_EQ(slots.Logo().Get(3, 20).Height(), 20);
    EXPECT_EQ(slots.Button(ButtonPicture::Connecting).Get(3, 30).Height(), 30);
    EXPECT_EQ(slots.Status(StatusPicture::Grey).Get(0, 0).Height(), kPngHeight);
    // Each decoded once, ahead, on the one thread, in the order asked for.
    EXPECT_EQ(decoder.Resources(),
              (std::vector<int>{IDR_PNG_BACKGROUND, IDR_PNG_LOGO, IDR_PNG_BTN_CONNECTING, IDR_PNG_STAT_GREY}));
    EXPECT_EQ(decoder.threadsStarted.load(), 1);
    const DWORD worker = decoder.Calls().front().thread;
    EXPECT_NE(worker, self_);
    for (const Decoder::Call& c : decoder.Calls()) EXPECT_EQ(c.thread, worker) << "resource " << c.resource;
    // After the last batch the thread ends by itself, before its owner goes.
    EXPECT_EQ(AwaitThreadCount(threads_), threads_);
    // Asked again for the same box: kept, not decoded again.
    slots.Logo().Get(3, 20);
    EXPECT_EQ(decoder.Calls().size(), 4u);
}

TEST_F(PictureSlotsTest, ClosingTheQueueWhileABatchIsDecodedStillDecodesTheBatch) {
    Decoder decoder;
    decoder.holdResource = IDR_PNG_LOGO;
    PictureSlots slots(decoder.Source());
    slots.DecodeAhead({{slots.Logo(), SIZE{3, 20}},
                       {slots.Button(ButtonPicture::Call), SIZE{3, 30}},
                       {slots.Status(StatusPicture::Green), SIZE{3, 40}}},
                      false);
    ASSERT_EQ(::WaitForSingleObject(decoder.holding.get(), 5000), WAIT_OBJECT_0);
    slots.EndDecodingAhead(); // the first of three is being decoded
    EXPECT_EQ(decoder.Calls().size(), 1u);
    ::SetEvent(decoder.release.get());
    EXPECT_EQ(slots.Logo().Get(3, 20).Height(), 20);
    EXPECT_EQ(slots.Button(ButtonPicture::Call).Get(3, 30).Height(), 30);
    EXPECT_EQ(slots.Status(StatusPicture::Green).Get(3, 40).Height(), 40);
    const std::vector<Decoder::Call> calls = decoder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const Decoder::Call& c : calls) EXPECT_EQ(c.thread, calls[0].thread);
    EXPECT_NE(calls[0].thread, self_);
    EXPECT_EQ(AwaitThreadCount(threads_), threads_) << "the closed queue's thread did not end";

    // A batch after the close gets a thread of its own.
    slots.DecodeAhead({{slots.Background(), SIZE{3, 50}}}, true);
    EXPECT_EQ(slots.Background().Get(3, 50).Height(), 50);
    EXPECT_EQ(decoder.threadsStarted.load(), 2);
    ASSERT_EQ(decoder.Calls().size(), 4u);
    EXPECT_NE(decoder.Calls()[3].thread, calls[0].thread);
    EXPECT_NE(decoder.Calls()[3].thread, self_);
}

// The window goes (Destroy, or the program ends) while the thread is waiting for more batches or
// still decoding some: no hang, and no thread, handle or decode left behind.
TEST_F(PictureSlotsTest, DestroyingTheOwnerWhileTheThreadRunsJoinsIt) {
    struct Row {
        const char* name;
        bool holdFirst; // the thread is in a decode, with more queued behind it
    };
    const Row rows[] = {{"waiting for more batches", false}, {"in the middle of a batch", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto cycle = [&] {
            Decoder decoder;
            if (row.holdFirst) {
                decoder.holdResource = IDR_PNG_BACKGROUND;
                decoder.holdMs = 200; // nobody releases it: it is still decoding while its owner goes
            }
            auto slots = std::make_unique<PictureSlots>(decoder.Source());
            slots->DecodeAhead({{slots->Background(), SIZE{3, 100}}, {slots->Logo(), SIZE{3, 20}}}, false);
            if (row.holdFirst) {
                ASSERT_EQ(::WaitForSingleObject(decoder.holding.get(), 5000), WAIT_OBJECT_0);
            } else {
                slots->Logo().Get(3, 20); // both decoded: the thread waits for the next batch
            }
            EXPECT_EQ(ThreadCount(), threads_ + 1);
            ASSERT_TRUE(DestroyWithin(slots, 5000)) << "destroying the owner hangs";
            EXPECT_EQ(ThreadCount(), threads_) << "the thread outlived its owner";
            // What it was given was decoded before it ended.
            EXPECT_EQ(decoder.Resources(), (std::vector<int>{IDR_PNG_BACKGROUND, IDR_PNG_LOGO}));
        };
        cycle(); // a first one, so that what a thread's start loads once is not counted
        if (HasFatalFailure()) return;
        const DWORD handles = HandleCount();
        for (int i = 0; i < 10 && !HasFatalFailure(); ++i) cycle();
        if (HasFatalFailure()) return;
        const DWORD after = HandleCount();
        std::printf("%s: handles %lu -> %lu over 10 owners, threads %d -> %d\n", row.name, handles, after, threads_,
                    ThreadCount());
        EXPECT_GT(handles, 0u);
        EXPECT_LE(after, handles + 3) << "a handle per owner is left behind";
        EXPECT_EQ(ThreadCount(), threads_);
    }
}

// A decode ahead that throws (a corrupt built-in picture) surfaces where the window asks for the
// picture, its paint, which reports it; the thread goes on with the rest and ends, and the next
// paint decodes again, here.
TEST_F(PictureSlotsTest, ADecodeAheadThatThrowsSurfacesAtFirstUseAndTheThreadGoesOn) {
    Decoder decoder;
    decoder.failResource = IDR_PNG_LOGO;
    PictureSlots slots(decoder.Source());
    slots.DecodeAhead({{slots.Logo(), SIZE{3, 20}}, {slots.Button(ButtonPicture::Connecting), SIZE{3, 30}}}, true);
    EXPECT_EQ(slots.Button(ButtonPicture::Connecting).Get(3, 30).Height(), 30);
    try {
        slots.Logo().Get(3, 20);
        ADD_FAILURE() << "the decode's error did not surface";
    } catch (const KioskError& e) {
        EXPECT_EQ(e.message(), L"built-in 121 is corrupt");
    }
    EXPECT_EQ(AwaitThreadCount(threads_), threads_) << "the thread did not end after a throwing decode";
    EXPECT_EQ(slots.Logo().Get(3, 20).Height(), 20);
    const std::vector<Decoder::Call> calls = decoder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].resource, IDR_PNG_LOGO);
    EXPECT_NE(calls[0].thread, self_);
    EXPECT_EQ(calls[2].resource, IDR_PNG_LOGO);
    EXPECT_EQ(calls[2].thread, self_);
}

// Built-in pictures that the module does not have (this test program has none of them): the real
// decoder hands back empty pictures ahead, nothing throws, the thread ends.
TEST_F(PictureSlotsTest, AMissingBuiltInPictureComesBackEmpty) {
    {
        PictureSlots slots;
        slots.DecodeAhead({{slots.Background(), SIZE{640, 480}}, {slots.Status(StatusPicture::Red), SIZE{0, 0}}}, true);
        EXPECT_TRUE(slots.Background().Get(640, 480).Empty());
        EXPECT_TRUE(slots.Status(StatusPicture::Red).Get(0, 0).Empty());
        EXPECT_EQ(AwaitThreadCount(threads_), threads_);
    }
    EXPECT_EQ(ThreadCount(), threads_);
}

// A configured file replaces the built-in picture, also one being decoded ahead; when the file
// goes bad later, the error surfaces once and the built-in picture is shown from then on.
TEST_F(PictureSlotsTest, AConfiguredFileWinsAndFallsBackWhenItGoesBad) {
    Decoder decoder;
    decoder.holdResource = IDR_PNG_BTN_CALL;
    PictureSlots slots(decoder.Source());
    slots.DecodeAhead({{slots.Button(ButtonPicture::Call), SIZE{3, 30}}}, true);
    ASSERT_EQ(::WaitForSingleObject(decoder.holding.get(), 5000), WAIT_OBJECT_0);
    const std::wstring file = TempPath(L"kiosk-picture-slots-call.png");
    WriteBytes(file, kPng, sizeof(kPng));
    slots.LoadFile(PictureSlot::Call, file, SIZE{3, 30});
    ::SetEvent(decoder.release.get());
    EXPECT_TRUE(slots.Button(ButtonPicture::Call).FromFile());
    EXPECT_EQ(slots.Button(ButtonPicture::Call).Get(3, 30).Height(), 30);
    EXPECT_EQ(AwaitThreadCount(threads_), threads_);

    // A place of no size keeps one pixel of the file, not all of it.
    slots.LoadFile(PictureSlot::Logo, file, SIZE{0, 0});
    EXPECT_EQ(slots.Logo().Get(1, 1).Height(), 1);

    const char garbage[] = "not a picture";
    WriteBytes(file, garbage, sizeof(garbage));
    EXPECT_THROW(slots.Button(ButtonPicture::Call).Get(3, 25), KioskError);
    EXPECT_FALSE(slots.Button(ButtonPicture::Call).FromFile());
    EXPECT_EQ(slots.Button(ButtonPicture::Call).Get(3, 25).Height(), 25); // the built-in one, kept
    const std::vector<Decoder::Call> calls = decoder.Calls();
    ASSERT_EQ(calls.size(), 2u); // the one ahead (dropped) and the fallback, once
    EXPECT_EQ(calls[1].resource, IDR_PNG_BTN_CALL);
    EXPECT_EQ(calls[1].thread, self_);

    // A file that cannot be read leaves the slot as it was, and says so.
    EXPECT_THROW(slots.LoadFile(PictureSlot::Reject, file, SIZE{3, 30}), KioskError);
    EXPECT_FALSE(slots.Button(ButtonPicture::Reject).FromFile());
    ::DeleteFileW(file.c_str());
}

TEST_F(PictureSlotsTest, WithoutAThreadPicturesAreDecodedHere) {
    struct Row {
        const char* name;
        bool decodeAhead;      // the window asks for decoding ahead...
        bool threadsAvailable; // ...and a thread can be had
    };
    const Row rows[] = {{"never decoded ahead", false, true}, {"no thread to be had", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoder decoder;
        decoder.threadsAvailable = row.threadsAvailable;
        PictureSlots slots(decoder.Source());
        if (row.decodeAhead) {
            slots.DecodeAhead({{slots.Logo(), SIZE{3, 20}}}, false);
            EXPECT_EQ(decoder.Resources(), std::vector<int>{IDR_PNG_LOGO}) << "not decoded at once";
            slots.DecodeAhead({{slots.Background(), SIZE{3, 50}}}, true); // each batch tries for a thread
        }
        EXPECT_EQ(ThreadCount(), threads_);
        EXPECT_EQ(slots.Logo().Get(3, 20).Height(), 20);
        EXPECT_EQ(slots.Logo().Get(3, 20).Height(), 20);
        EXPECT_EQ(slots.Logo().Get(3, 60).Height(), 60); // another box: decoded again
        const std::vector<Decoder::Call> calls = decoder.Calls();
        EXPECT_EQ(calls.size(), row.decodeAhead ? 3u : 2u);
        for (const Decoder::Call& c : calls) EXPECT_EQ(c.thread, self_);
        EXPECT_EQ(calls.back().height, 60);
        EXPECT_EQ(decoder.threadsStarted.load(), 0);
        EXPECT_EQ(decoder.threadsAsked.load(), row.decodeAhead ? 2 : 0);
        EXPECT_EQ(ThreadCount(), threads_);
    }
}

} // namespace

// The button holders decode the chosen language's pictures (each language's block of resource
// identifiers, in the order of ButtonPicture); a holder showing a configured file keeps it.
TEST_F(PictureSlotsTest, TheButtonsDecodeTheChosenLanguagesPictures) {
    Decoder decoder;
    PictureSlots slots(decoder.Source());
    const std::wstring file = TempPath(L"kiosk-picture-slots-closed.png");
    WriteBytes(file, kPng, sizeof(kPng));
    slots.LoadFile(PictureSlot::Closed, file, SIZE{3, 30});
    slots.SetLanguage(1);
    const ButtonPicture buttons[] = {ButtonPicture::Connecting, ButtonPicture::Call,   ButtonPicture::Calling,
                                     ButtonPicture::Reject,     ButtonPicture::Nobody, ButtonPicture::Closed};
    for (ButtonPicture button : buttons) slots.Button(button).Get(3, 20);
    EXPECT_EQ(decoder.Resources(), (std::vector<int>{211, 212, 213, 214, 215}));
    EXPECT_TRUE(slots.Button(ButtonPicture::Closed).FromFile());
    // Back to English: the English identifiers, decoded anew.
    slots.SetLanguage(0);
    slots.Button(ButtonPicture::Nobody).Get(3, 20);
    EXPECT_EQ(decoder.Resources().back(), IDR_PNG_BTN_NOBODY);
    EXPECT_EQ(slots.Slot(PictureSlot::Nobody).FromFile(), false);
    ::DeleteFileW(file.c_str());
}
