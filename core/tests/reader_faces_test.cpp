// What a screen reader is told about the main window, and the keys that stand for a touch.
#include <gtest/gtest.h>

#include <set>

#include "fakes.h"
#include "accessibility/reader_faces.h"
#include "kiosk/call_state.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;

// Takes each state through two separate mappings, one to the face of the button and one to the
// connection text, and joins them in ReaderScreenFor. The expected words are written out in full
// because they are what the user hears.
TEST(ReaderFaces, EachStateNamesWhatATouchDoes) {
    struct Row {
        TCallState state;
        const wchar_t* callName;
        bool available;
        const wchar_t* stateText;
    };
    // The button has only three names here while the state text goes into more detail: csConnect
    // and csLogin both say "Connecting, please wait" but differ in the state. csBeforeInit, csNone
    // and csClose sound exactly the same.
    const Row rows[] = {
        {TCallState::csBeforeInit, L"Connecting, please wait", false, L"Not connected"},
        {TCallState::csNone, L"Connecting, please wait", false, L"Not connected"},
        {TCallState::csConnect, L"Connecting, please wait", false, L"Connecting to the server"},
        {TCallState::csLogin, L"Connecting, please wait", false, L"Logging in"},
        {TCallState::csNormal, L"Call an operator", true, L"Ready"},
        {TCallState::csWait, L"Hang up", true, L"Calling an operator"},
        {TCallState::csConference, L"Hang up", true, L"In a call"},
        {TCallState::csClose, L"Connecting, please wait", false, L"Not connected"},
    };
    for (const Row& r : rows) {
        // With both flags false the state alone decides the face, and the "Closed" and "Nobody is
        // available" faces do not come up; the next test covers them.
        const ReaderScreen screen = ReaderScreenFor(FaceOf(r.state, false, false), ConnectionFaceForState(r.state));
        EXPECT_EQ(screen, (ReaderScreen{r.callName, r.available, r.stateText})) << static_cast<int>(r.state);
    }
}

TEST(ReaderFaces, TheFiveButtonFacesHaveTheirOwnNames) {
    struct Row {
        CallFace face;
        const wchar_t* name;
        bool available;
    };
    const Row rows[] = {
        {CallFace::Call, L"Call an operator", true},
        {CallFace::HangUp, L"Hang up", true},
        {CallFace::Connecting, L"Connecting, please wait", false},
        {CallFace::Closed, L"Closed", true},                       // a touch says why no call is placed
        {CallFace::NobodyAvailable, L"Nobody is available", true}, // a touch tries again
    };
    std::set<std::wstring> names;
    for (const Row& r : rows) {
        EXPECT_EQ(AccessibleCallName(r.face), r.name);
        // The connection is Ready for every face, so the availability can only come from the face.
        // Connecting stays unavailable even then.
        EXPECT_EQ(ReaderScreenFor(r.face, ConnectionFace::Ready).callAvailable, r.available) << r.name;
        names.insert(AccessibleCallName(r.face));
    }
    // Equal names would fall together in the set and make it smaller than the table. A listener
    // could then not tell two faces apart.
    EXPECT_EQ(names.size(), std::size(rows));
}

TEST(ReaderFaces, OnlyChangedNamesAreAnnounced) {
    // The four screens are chosen so that pairs of them differ in both parts, in one or in none.
    // Calling and being in a call share the "Hang up" button, so going from one to the other
    // changes only the state text.
    const ReaderScreen idle = ReaderScreenFor(CallFace::Call, ConnectionFace::Ready);
    const ReaderScreen ringing = ReaderScreenFor(CallFace::HangUp, ConnectionFace::Calling);
    const ReaderScreen inCall = ReaderScreenFor(CallFace::HangUp, ConnectionFace::InCall);
    const ReaderScreen nobody = ReaderScreenFor(CallFace::NobodyAvailable, ConnectionFace::Ready);
    using C = ReaderChild;
    struct Row {
        const char* name;
        ReaderScreen before, after;
        std::vector<ReaderChild> changed;
    };
    // The expected lists are compared in order, so when both names change the button has to come
    // before the connection state.
    const Row rows[] = {
        {"same", idle, idle, {}},
        {"both", idle, ringing, {C::CallButton, C::ConnectionState}},
        {"state only", ringing, inCall, {C::ConnectionState}},
        {"button only", idle, nobody, {C::CallButton}},
        {"back", nobody, idle, {C::CallButton}},
    };
    for (const Row& r : rows) EXPECT_EQ(ChangedNames(r.before, r.after), r.changed) << r.name;
}

TEST(ReaderFaces, EnterAndSpaceAloneStandForATouch) {
    using K = KeyName;
    struct Row {
        KeyPress press;
        bool touch;
    };
    // The last flag marks a repeat of a held key. Enter is tried with one modifier and Space with
    // the other; either is enough to make the press no touch.
    const Row rows[] = {
        {{K::Enter, false, false, false}, true},
        {{K::Space, false, false, false}, true},
        {{K::Enter, false, false, true}, false}, // held: its repeats call no more
        {{K::Space, false, false, true}, false},
        {{K::Enter, true, false, false}, false},
        {{K::Space, false, true, false}, false},
        {{K::Other, false, false, false}, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PressesCallButton(r.press), r.touch)
            << static_cast<int>(r.press.key) << r.press.ctrl << r.press.alt << r.press.repeat;
}

TEST(ReaderFaces, TheKioskTellsTheWindowEachStateAfterItsPictures) {
    KioskFixture f; // shown: not connected yet
    // One screen has been passed on by the time the window is shown, so a reader has a name to
    // read before any state arrives. It also makes the calls to back() below valid.
    ASSERT_EQ(f.view.readerScreens.size(), 1u);
    EXPECT_EQ(f.view.readerScreens.back().callName, L"Connecting, please wait");
    EXPECT_FALSE(f.view.readerScreens.back().callAvailable);
    // State 3 comes twice, the second time after a call, to show that the button gets its "Call an
    // operator" name back.
    const std::vector<std::pair<int, std::wstring>> steps = {
        {1, L"Connecting, please wait"}, {2, L"Connecting, please wait"}, {3, L"Call an operator"},
        {4, L"Hang up"}, {5, L"Hang up"}, {3, L"Call an operator"}, {6, L"Connecting, please wait"},
    };
    for (const auto& [state, name] : steps) {
        const size_t before = f.view.readerScreens.size();
        f.State(state);
        // Exactly one more screen for each state, even when the button's name stays the same as
        // from 1 to 2, because the text of the connection may have changed.
        ASSERT_EQ(f.view.readerScreens.size(), before + 1) << state;
        EXPECT_EQ(f.view.readerScreens.back().callName, name) << state;
    }
    EXPECT_EQ(f.view.readerScreens.back().stateText, L"Not connected");
}
