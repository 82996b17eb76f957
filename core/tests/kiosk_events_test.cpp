/*
 * Feeds the kiosk's core with control events, window messages and startup calls, while fakes stand
 * in for the view, registry, control, log file and configurator. The fakes write what is asked of
 * them into one ordered record, and the log messages form a second one. Tests mostly compare both
 * as whole lists, so an extra call or a changed order fails just as a missing call does. Settings
 * are filled in before the fixture is built from them. Tests of the startup itself pass false as
 * the second argument and then call FormCreate and FormShow themselves, in that order.
 */
#include <gtest/gtest.h>

#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

// Startup goes through three stages: FormCreate loads the pictures and leaves the state at
// csBeforeInit, FormShow moves it to csNone and paints, and the control's own start event triggers
// the connection.
TEST(KioskLifecycle, CreateLoadsPicturesAndShowStartsIdle) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.sImageLogo = L"logo.png";
    c.sImageCall = L" ";             // blank: silently built-in
    c.sImageCalling = L" calling.png"; // looked up as stored, with the blank
    c.sImageBackgound = L"bg.png";
    KioskFixture f(c, false);
    f.view.existingFiles = {L"logo.png", L"calling.png", L"bg.png"};
    f.kiosk.FormCreate();
    // Only slots 0 and 5 are loaded. Neither the blank name nor the missing file stops the
    // background picture that comes after them.
    EXPECT_EQ(f.rec.calls, (Lines{L"load 0 logo.png", L"load 5 bg.png"}));
    EXPECT_EQ(f.Messages(), (Lines{L"CheckFile error:  calling.png"}));
    EXPECT_EQ(f.kiosk.CallState(), TCallState::csBeforeInit);
    f.Clear();
    f.kiosk.FormShow();
    EXPECT_EQ(f.kiosk.CallState(), TCallState::csNone);
    EXPECT_EQ(f.rec.calls, (Lines{L"pictures 0 0"})); // the promo file is missing here
    f.Event(ev::OnXAfterStart); // stored settings and no switch: no configurator
    EXPECT_EQ(f.rec.calls, (Lines{L"pictures 0 0", L"connectToServer(srv)"}));
}

// The window is handed its layout once and each configured picture the box it shows in, as the
// layout places them on that screen; the window asks nothing back.
TEST(KioskLifecycle, HandsTheWindowItsLayoutAndEachPictureItsBox) {
    struct Row {
        const char* name;
        int width, height;
        bool content, forcedPortrait;
        int videoWidth, videoHeight;
        Rect logo, call, background;
    };
    // In each row the video fills the space between logo and call picture. For Full HD the logo
    // ends at 204, and 204 + 715 = 919 is where the call picture begins; across, 324 + 1272 =
    // 1596. Showing content shifts these boxes right by 270 pixels and leaves their size alone.
    // The background leaves 40 pixels free at the top and at the bottom.
    const Row rows[] = {
        {"Full HD", 1920, 1080, false, false, 1272, 715, {324, 64, 1596, 204}, {324, 919, 1596, 1017}, {0, 40, 1920, 1040}},
        {"Full HD with content", 1920, 1080, true, false, 1272, 715, {594, 64, 1866, 204}, {594, 919, 1866, 1017},
         {0, 40, 1920, 1040}},
        {"Full HD upright", 1080, 1920, false, false, 1080, 1216, {0, 40, 1080, 352}, {0, 1568, 1080, 1880},
         {0, 40, 1080, 1880}},
        {"1366 x 768", 1366, 768, false, false, 730, 410, {318, 60, 1048, 200}, {318, 610, 1048, 708}, {0, 40, 1366, 728}},
        {"768 x 1366 forced portrait", 768, 1366, false, true, 768, 1048, {0, 40, 768, 180}, {0, 1228, 768, 1326},
         {0, 40, 768, 1326}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.bShowContent = row.content;
        c.bForcedPortrait = row.forcedPortrait;
        c.sImageLogo = L"logo.png";
        c.sImageCall = L"call.png";
        c.sImageCalling = L"calling.png";
        c.sImageReject = L"reject.png";
        c.sImageConnecting = L"connecting.png";
        c.sImageBackgound = L"bg.png";
        KioskFixture f(c, false);
        // Screen size and files must be set before FormCreate, because the pictures are loaded
        // there.
        f.view.screenWidth = row.width;
        f.view.screenHeight = row.height;
        f.view.existingFiles = {L"logo.png", L"call.png", L"calling.png", L"reject.png", L"connecting.png", L"bg.png"};
        f.kiosk.FormCreate();
        f.kiosk.FormShow();
        // One layout after both FormCreate and FormShow means it is not handed over twice. This
        // has to be an ASSERT, since the next line reads element 0.
        ASSERT_EQ(f.view.markups.size(), 1u);
        const TMarkupData& markup = f.view.markups[0];
        EXPECT_EQ(markup.ScreenWidth, row.width);
        EXPECT_EQ(markup.ScreenHeight, row.height);
        EXPECT_EQ(markup.VideoWidth, row.videoWidth);
        EXPECT_EQ(markup.VideoHeight, row.videoHeight);
        EXPECT_EQ(markup.ForcedPortrait, row.forcedPortrait);
        using P = PictureSlot;
        // Call, calling, reject and connecting share one box; logo and background have their own.
        // The list is in loading order, which is compared too.
        const std::vector<FakeView::LoadedPicture> expected = {
            {P::Logo, row.logo},    {P::Call, row.call},       {P::Calling, row.call},
            {P::Reject, row.call}, {P::Connecting, row.call}, {P::Background, row.background},
        };
        // Stops the test on a different count, as the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(f.view.loaded.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Rect& got = f.view.loaded[i].box;
            EXPECT_EQ(f.view.loaded[i], expected[i]) << "picture " << i << ": got " << got.left << "," << got.top << ","
                                                     << got.right << "," << got.bottom;
        }
    }
}

TEST(KioskLifecycle, UnreadablePictureStopsLaterPicturesAndIsReported) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.sImageLogo = L"logo.png";
    c.sImageCall = L"broken.png";
    c.sImageReject = L"reject.png";
    KioskFixture f(c, false);
    f.view.existingFiles = {L"logo.png", L"broken.png", L"reject.png"};
    f.view.unreadableFile = L"broken.png";
    f.kiosk.FormCreate();
    // Logged at once; the box waits until the kiosk runs (the control hosted and connecting).
    EXPECT_EQ(f.rec.calls, (Lines{L"load 0 logo.png"}));
    EXPECT_EQ(f.Messages(), (Lines{L"OnAppException: Cannot read broken.png"}));
    f.kiosk.ShowStartupErrors();
    EXPECT_EQ(f.rec.calls.back(), L"error box: Cannot read broken.png");
    f.kiosk.ShowStartupErrors(); // once only
    // One picture load and one box: the second call of ShowStartupErrors added nothing.
    EXPECT_EQ(f.rec.calls.size(), 2u);
}

TEST(KioskLifecycle, FirstStartAndBadSettingsStillStart) {
    KioskFixture first(KioskFixture::DefaultConfig(), false);
    // With no stored settings at all the start event opens the configurator, without a switch
    // asking for it and without an attempt to connect.
    first.registry.values.clear();
    first.registry.exists = false;
    first.kiosk.FormCreate();
    first.kiosk.FormShow();
    first.Clear();
    first.Event(ev::OnXAfterStart); // nothing to connect to: the configurator opens at once
    EXPECT_EQ(first.rec.calls, (Lines{L"configurator"}));

    // Every value that can be read is used; each bad one is logged, and one box names them all
    // once the kiosk runs.
    KioskFixture bad(KioskFixture::DefaultConfig(), false);
    // Both values have the wrong type: a number where the server is text, and text where the
    // layout is a number. Neither may keep the others from being read, so user, password and the
    // log switch are checked below.
    bad.registry.Put(L"Server", RegType::Dword, DwordValue(1).data);
    bad.registry.Put(L"Layout", RegType::Sz, TextValue(L"x").data);
    bad.kiosk.FormCreate();
    EXPECT_TRUE(bad.rec.calls.empty());
    EXPECT_EQ(bad.Messages(), (Lines{L"OnAppException: Invalid data type for 'Server'",
                                     L"OnAppException: Invalid data type for 'Layout'"}));
    EXPECT_EQ(bad.kiosk.Config().sUser, L"kiosk7");
    EXPECT_EQ(bad.kiosk.Config().sPassword, L"pw");
    EXPECT_TRUE(bad.kiosk.Config().bWriteLog);
    EXPECT_EQ(bad.kiosk.Config().iLayout, 1);
    bad.kiosk.ShowStartupErrors();
    // The errors are collected in the order found and joined by line breaks, so two bad values
    // give one box and not two.
    EXPECT_EQ(bad.rec.calls, (Lines{L"error box: Invalid data type for 'Server'\r\nInvalid data type for 'Layout'"}));
    EXPECT_EQ(bad.view.boxSeconds, 30);
}

// The kiosk keeps working with the clear password in memory; only its stored form changes, from
// text to protected binary data.
TEST(KioskLifecycle, PasswordInClearTextIsStoredProtectedAtStart) {
    KioskFixture f(KioskFixture::DefaultConfig(), false);
    f.registry.Put(L"Password", RegType::Sz, TextValue(L"legacy").data);
    f.kiosk.FormCreate();
    EXPECT_EQ(f.kiosk.Config().sPassword, L"legacy");
    EXPECT_EQ(f.registry.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Binary));
    // The stored bytes are checked by undoing the protection, so the test does not depend on what
    // they look like.
    EXPECT_EQ(f.protector.Unprotect(f.registry.values[L"Password"].data), std::optional<std::wstring>(L"legacy"));
    EXPECT_EQ(f.Messages(), (Lines{L"The stored password was in clear text; it is now stored protected"}));

    KioskFixture locked(KioskFixture::DefaultConfig(), false); // read-only key: stays, and says so
    locked.registry.Put(L"Password", RegType::Sz, TextValue(L"legacy").data);
    locked.registry.canCreate = false;
    locked.kiosk.FormCreate();
    EXPECT_EQ(locked.kiosk.Config().sPassword, L"legacy");
    EXPECT_EQ(locked.registry.values[L"Password"].type, static_cast<std::uint32_t>(RegType::Sz));
    ASSERT_EQ(locked.Messages().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // beginning of the line and leaves the reason after the colon open.
    EXPECT_EQ(locked.Messages()[0].rfind(L"The stored password is in clear text and could not be stored protected: ", 0), 0u);
    // The log must not give away the password that it complains about.
    EXPECT_EQ(locked.Messages()[0].find(L"legacy"), std::wstring::npos);

    KioskFixture damaged(KioskFixture::DefaultConfig(), false); // cannot be decrypted: said, never shown
    damaged.registry.Put(L"Password", RegType::Binary, {1, 2, 3});
    damaged.kiosk.FormCreate();
    EXPECT_EQ(damaged.Messages(), (Lines{kPasswordNotDecrypted}));
    EXPECT_TRUE(damaged.rec.calls.empty());
}

// One error box at a time, closing by itself; errors while it is open are only logged, also those
// of events and relayed commands handled inside the box's message loop.
TEST(KioskLifecycle, OneErrorBoxAtATime) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.sCallTo = L"op";
    KioskFixture f(c);
    f.Login();
    // A call is placed only in state 3, so without this step the failing call would not be
    // reached.
    f.State(3);
    f.Clear();
    f.control.failing = L"call";
    // Runs while the box is open and plays the part of its message loop: one login error and one
    // more failing call arrive before the first box is closed.
    f.view.duringBox = [&] {
        f.Event(ev::OnXLoginError, {std::int64_t{3}});           // a login error box is refused
        try {
            f.kiosk.WMKioskCall();                                // a second failing call
        } catch (const KioskError& e) {
            // The catch blocks stand in for the application's handler, which hands an uncaught
            // error to AppException. Here the error is logged, but the open box keeps a second one
            // from appearing.
            f.kiosk.AppException(e.message());
        }
        EXPECT_TRUE(f.kiosk.ErrorBoxOpen());
    };
    try {
        f.kiosk.WMKioskCall();
    } catch (const KioskError& e) {
        f.kiosk.AppException(e.message());
    }
    EXPECT_FALSE(f.kiosk.ErrorBoxOpen());
    // The failing call is not in the record, because the fake throws instead of noting it. What
    // remains is the one box.
    EXPECT_EQ(f.rec.calls, (Lines{L"error box: call failed"}));
    EXPECT_EQ(f.view.boxSeconds, 30);
    // Only the box that was shown says so in the log.
    EXPECT_EQ(f.Messages(), (Lines{L"\"kiosk7\" calling to \"op@srv\"", L"OnAppException: call failed",
                                   L"Error box: call failed",
                                   L"OnXLoginError: errorCode=3; ", L"\"kiosk7\" calling to \"op@srv\"",
                                   L"OnAppException: call failed"}));
    f.Event(ev::OnXLoginError, {std::int64_t{3}}); // closed again: the next error shows its box
    EXPECT_EQ(f.rec.calls.back(), L"error box: Incorrect login or password");
}

// With the setting off, not even the start event, which otherwise writes a line, reaches the log
// file.
TEST(KioskLifecycle, LoggingOffWritesNothing) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.bWriteLog = false;
    KioskFixture f(c);
    f.Event(ev::OnXAfterStart);
    f.State(3);
    EXPECT_TRUE(f.logFile.appended.empty());
}

TEST(KioskEvents, LogLinesAndReactions) {
    struct Row {
        int dispid;
        std::vector<EventArg> args;
        Lines log;
        Lines calls;
    };
    // State changes paint the pictures first, and of the states listed only state 3 starts the
    // promo. Of the login errors listed, codes 3 and 4 open a box while 0, 9 and -1 are only
    // logged. An invitation restores the window before it is accepted. Two events leave no trace
    // in the log, OnXLogin and OnAbookUpdate. A line break inside a chat message continues on an
    // indented line marked with a bar, so it cannot be taken for a new log entry.
    const std::vector<Row> rows = {
        {ev::OnXStartFail, {}, {L"OnXStartFail error; "}, {}},
        {ev::OnXChangeState, {std::int64_t{2}, std::int64_t{3}},
         {L"OnXChangeState: prevState=2 (Login), newState=3 (Normal)"}, {L"pictures 2 1", L"promo place 324,204,1596,919", L"promo show", L"promo play promo.avi"}}, // pictures first
        {ev::OnXChangeState, {std::int64_t{3}, std::int64_t{7}},
         {L"OnXChangeState: prevState=3 (Normal), newState=7 (Unknown)"}, {L"pictures 0 0"}}, // the promo is hidden
        {ev::OnXChangeState, {std::int64_t{-1}, std::int64_t{4}},
         {L"OnXChangeState: prevState=-1 (Unknown), newState=4 (Wait)"}, {L"pictures 3 2"}}, // the promo is hidden
        {ev::OnXChangeState, {std::int64_t{4}, std::int64_t{5}},
         {L"OnXChangeState: prevState=4 (Wait), newState=5 (Conference)"}, {L"pictures 3 3"}}, // the promo is hidden
        {ev::OnServerConnected, {L"{\"s\":1}"}, {L"OnServerConnected: {\"s\":1}", L"Try login: kiosk7"}, {L"login(kiosk7,pw)"}},
        {ev::OnServerDisconnected, {L"gone"}, {L"OnServerDisconnected: gone"}, {}},
        {ev::OnLogin, {L"{\"peerId\": \"kiosk7@srv\"}"},
         {L"OnLogin: {\"peerId\": \"kiosk7@srv\"}", L"setSettings: command={\"defaultP2PMatrix\": 1}"},
         {L"getContactDetails(kiosk7)", L"getAbook()", L"setSettings({\"defaultP2PMatrix\": 1})"}},
        {ev::OnLogout, {L"bye"}, {L"OnLogout: bye"}, {}},
        {ev::OnXLogin, {}, {}, {}},
        {ev::OnXLoginError, {std::int64_t{3}}, {L"OnXLoginError: errorCode=3; ", L"Error box: Incorrect login or password"},
         {L"error box: Incorrect login or password"}},
        {ev::OnXLoginError, {std::int64_t{4}},
         {L"OnXLoginError: errorCode=4; ", L"Error box: Client shouldn't show error to user (example: incorrect AutoLoginKey)"},
         {L"error box: Client shouldn't show error to user (example: incorrect AutoLoginKey)"}},
        {ev::OnXLoginError, {std::int64_t{0}}, {L"OnXLoginError: errorCode=0; "}, {}},
        {ev::OnXLoginError, {std::int64_t{9}}, {L"OnXLoginError: errorCode=9; "}, {}},
        {ev::OnXLoginError, {std::int64_t{-1}}, {L"OnXLoginError: errorCode=-1; "}, {}},
        {ev::OnXError, {std::int64_t{-5}, L"boom"}, {L"OnXError: errorCode=-5; boom"}, {}},
        {ev::OnXFileSendError, {std::int64_t{7}, std::int64_t{99}, L"C:\\f.txt", L"cap"}, {L"OnXFileSendError: errorCode=7; C:\\f.txt"}, {}},
        {ev::OnConferenceCreated, {L"{\"peerId\": \"op\"}"}, {L"OnConferenceCreated: {\"peerId\": \"op\"}"}, {}},
        {ev::OnConferenceDeleted, {L"d"}, {L"OnConferenceDeleted: d"}, {}},
        {ev::OnDetailInfo, {L"d"}, {L"OnDetailInfo: d"}, {}},
        {ev::OnHardwareChanged, {L"d"}, {L"OnHardwareChanged: d"}, {}},
        {ev::OnInviteReceived, {L"inv"}, {L"OnInviteReceived: inv"}, {L"restore", L"accept()"}},
        {ev::OnIncomingRequestToPodiumAnswered, {L"p"}, {L"OnIncomingRequestToPodiumAnswered: p"}, {L"acceptPodiumInvite()"}},
        {ev::OnRecordRequest, {L"r"}, {L"OnRecordRequest: r"}, {L"allowRecord()"}},
        {ev::OnRejectReceived, {L"r"}, {L"OnRejectReceived: r"}, {}},
        {ev::OnUpdateParticipantList, {L"u"}, {L"OnUpdateParticipantList: u"}, {}},
        // Senders unknown to this kiosk (its settings name nobody): logged, not shown; the
        // messages of known senders are in chat_senders_test.cpp.
        {ev::OnIncomingChatMessage, {L"op1@srv", L"Operator 1", L"Hi\r\nthere", std::int64_t{123}},
         {L"OnIncomingChatMessage: op1@srv, \"Operator 1\"; \"Hi\r\n      | there\" (not shown: the sender is not known to this kiosk)"}, {}},
        {ev::OnIncomingGroupChatMessage, {L"g@srv", L"G", L"yo", std::int64_t{1}},
         {L"OnIncomingGroupChatMessage: g@srv, \"G\"; \"yo\" (not shown: the sender is not known to this kiosk)"}, {}},
        {ev::OnAbookUpdate, {L"{\"event\": \"onAbookUpdate\", \"abook\": []}"}, {}, {}},
    };
    for (const auto& row : rows) {
        // Each row gets a new fixture, so no state, login or open box carries over from the row
        // before.
        KioskFixture f;
        f.Event(row.dispid, row.args);
        EXPECT_EQ(f.Messages(), row.log) << "event " << row.dispid;
        EXPECT_EQ(f.rec.calls, row.calls) << "event " << row.dispid;
    }
}

// The false result tells the caller that the number is not one of the kiosk's events. That alone
// is no error and leaves the log empty.
TEST(KioskEvents, UnboundEventIsIgnored) {
    KioskFixture f;
    EXPECT_FALSE(f.kiosk.HandleControlEvent(999, {}));
    EXPECT_TRUE(f.logFile.appended.empty());
}

// A server name alone is enough to connect, and so are user and password together without a
// server. A user without password and server is not, and then nothing is called. The gate opens in
// every row, so that a kiosk with incomplete settings can still be configured.
TEST(KioskEvents, AfterStartConnectsThenOpensTheGate) {
    struct Row {
        const wchar_t *server, *user, *password;
        Lines log;
        Lines calls;
    };
    const std::wstring start = L"OnXAfterStart: ==============================================";
    const std::vector<Row> rows = {
        {L"srv", L"kiosk7", L"pw", {start}, {L"connectToServer(srv)"}},
        {L"", L"kiosk7", L"pw", {start}, {L"connectToServer()"}},
        {L"srv", L"", L"", {start}, {L"connectToServer(srv)"}},
        {L"", L"kiosk7", L"", {start, L"Empty connect & login info"}, {}},
        {L"", L"", L"", {start, L"Empty connect & login info"}, {}},
    };
    for (const auto& r : rows) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.sServer = r.server;
        c.sUser = r.user;
        c.sPassword = r.password;
        KioskFixture f(c);
        EXPECT_FALSE(f.kiosk.Started());
        f.kiosk.actConfiguratorExecute(); // shortcut before the start: nothing, not remembered
        f.Event(ev::OnXAfterStart);
        EXPECT_EQ(f.Messages(), r.log);
        EXPECT_EQ(f.rec.calls, r.calls);
        EXPECT_TRUE(f.kiosk.Started());
        f.kiosk.WMKioskConfig();
        EXPECT_EQ(f.rec.calls.back(), L"configurator");
    }
}

// The steps after the start are contained one by one. The failed connection does not stop the
// devices, the damaged camera value does not stop the microphone, and neither stops the
// configurator, which comes last.
TEST(KioskEvents, AfterStartOpensConfiguratorWhenAskedEvenWhenStepsFail) {
    KioskFixture f(KioskFixture::DefaultConfig(), true, StartOptions{.showConfigurator = true});
    f.control.failing = L"connectToServer";
    f.registry.values[L"Camera"] = DwordValue(1); // damaged: the later devices are applied all the same
    f.registry.Put(L"Microphone", RegType::Sz, TextValue(L"Array").data);
    f.Event(ev::OnXAfterStart);
    // The failed connectToServer is missing here because the fake throws before noting it; it
    // shows in the log instead.
    EXPECT_EQ(f.rec.calls, (Lines{L"SetMicrophone(Array)", L"configurator"}));
    EXPECT_EQ(f.Messages(), (Lines{L"OnXAfterStart: ==============================================",
                                   L"OnAppException: connectToServer failed", L"OnAppException: Invalid data type for 'Camera'"}));
    EXPECT_TRUE(f.kiosk.Started());
}

TEST(KioskConfigurator, OneAtATimeAndOkRestartsOnce) {
    KioskFixture f;
    f.Event(ev::OnXAfterStart);
    f.Clear();
    // While it is open, a relayed "-config" and the shortcut reach the kiosk through its loop.
    f.configurator.whileOpen = [&] {
        f.kiosk.WMKioskConfig();
        f.kiosk.actConfiguratorExecute();
    };
    f.kiosk.actConfiguratorExecute();
    // The two requests made while it was open are dropped, not queued, or further entries would
    // follow here.
    EXPECT_EQ(f.rec.calls, (Lines{L"configurator"})); // Cancel: no restart
    f.configurator.whileOpen = nullptr;
    f.kiosk.WMKioskConfig(); // closed again: it opens again
    f.configurator.pressOk = true;
    f.kiosk.actConfiguratorExecute();
    // Three openings and one restart: the first two were closed without OK, and only the third,
    // with OK, leads to the restart.
    EXPECT_EQ(f.rec.calls, (Lines{L"configurator", L"configurator", L"configurator", L"restart"}));
    EXPECT_EQ(f.Messages().back(), L"Settings stored: restarting");
    f.kiosk.WMKioskConfig(); // the program is ending: no configurator any more
    EXPECT_EQ(f.rec.calls.size(), 4u);
}

// The error reaches the caller, but the mark that the configurator is open must be cleared on this
// path too. Otherwise every later request would be taken for a second one and it could not be
// opened again.
TEST(KioskConfigurator, ThePortThatFailsLeavesItClosed) {
    KioskFixture f;
    f.Event(ev::OnXAfterStart);
    f.configurator.whileOpen = [] { throw KioskError(L"no dialog"); };
    EXPECT_THROW(f.kiosk.actConfiguratorExecute(), KioskError);
    f.configurator.whileOpen = nullptr;
    f.Clear();
    f.kiosk.actConfiguratorExecute();
    EXPECT_EQ(f.rec.calls, (Lines{L"configurator"}));
}

// Neither the start option nor a relayed command opens the configurator after a failed start,
// because only OnXAfterStart opens the gate.
TEST(KioskEvents, StartFailKeepsTheGateShut) {
    KioskFixture f(KioskFixture::DefaultConfig(), true, StartOptions{.showConfigurator = true});
    f.Event(ev::OnXStartFail);
    f.kiosk.WMKioskConfig();
    EXPECT_FALSE(f.kiosk.Started());
    EXPECT_TRUE(f.rec.calls.empty());
}

// The test is for empty, not for blank: two spaces count as a user name and are sent untrimmed. If
// either value is empty, no login is tried.
TEST(KioskEvents, LoginNeedsUserAndPasswordAsStored) {
    struct Row {
        const wchar_t *user, *password;
        Lines log;
        Lines calls;
    };
    const std::vector<Row> rows = {
        {L"  ", L"pw", {L"OnServerConnected: d", L"Try login:   "}, {L"login(  ,pw)"}},
        {L"kiosk7", L"", {L"OnServerConnected: d", L"Empty login info"}, {}},
        {L"", L"pw", {L"OnServerConnected: d", L"Empty login info"}, {}},
    };
    for (const auto& r : rows) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.sUser = r.user;
        c.sPassword = r.password;
        KioskFixture f(c);
        f.Event(ev::OnServerConnected, {L"d"});
        EXPECT_EQ(f.Messages(), r.log);
        EXPECT_EQ(f.rec.calls, r.calls);
    }
    // The kiosk does not remember having logged in, so each new connection to the server leads to
    // a new login.
    KioskFixture twice;
    twice.Event(ev::OnServerConnected, {L"a"});
    twice.Event(ev::OnServerConnected, {L"b"});
    EXPECT_EQ(twice.rec.calls, (Lines{L"login(kiosk7,pw)", L"login(kiosk7,pw)"}));
}

// The identifier is the peerId in the event's JSON text. Logout clears it, and a login without a
// peerId leaves it empty. If the key appears twice, the first value counts: a@b, not c@d.
TEST(KioskEvents, LoginIdentifierFollowsLoginAndLogout) {
    KioskFixture f;
    f.Login(L"kiosk7@srv");
    EXPECT_EQ(f.kiosk.LoginedUserID(), L"kiosk7@srv");
    f.Event(ev::OnLogout, {L"x"});
    EXPECT_EQ(f.kiosk.LoginedUserID(), L"");
    f.Event(ev::OnLogin, {L"{\"other\": 1}"});
    EXPECT_EQ(f.kiosk.LoginedUserID(), L"");
    f.Event(ev::OnLogin, {L"{\"peerId\": \"a@b\", \"peerId\": \"c@d\"}"});
    EXPECT_EQ(f.kiosk.LoginedUserID(), L"a@b");
}

// The layout goes out as stored, without a range check, so even -3 is sent. It follows the contact
// details and the address book.
TEST(KioskEvents, LayoutSettingSentAtLogin) {
    const struct {
        int layout;
        const wchar_t* line;
        const wchar_t* call;
    } rows[] = {
        {0, L"setSettings: command={\"defaultP2PMatrix\": 0}", L"setSettings({\"defaultP2PMatrix\": 0})"},
        {6, L"setSettings: command={\"defaultP2PMatrix\": 6}", L"setSettings({\"defaultP2PMatrix\": 6})"},
        {-3, L"setSettings: command={\"defaultP2PMatrix\": -3}", L"setSettings({\"defaultP2PMatrix\": -3})"},
    };
    for (const auto& r : rows) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.iLayout = r.layout;
        KioskFixture f(c);
        f.Login();
        EXPECT_EQ(f.Messages(), (Lines{L"OnLogin: {\"peerId\": \"kiosk7@srv\"}", r.line})) << r.layout;
        EXPECT_EQ(f.rec.calls, (Lines{L"getContactDetails(kiosk7)", L"getAbook()", r.call})) << r.layout;
    }
}

// An error ends the handler in which it occurs, so the calls after it are left out, but it goes no
// further than the log.
TEST(KioskEvents, FailingMethodSkipsTheRestAndIsContained) {
    KioskFixture f;
    f.control.failing = L"getAbook";
    f.Login();
    EXPECT_EQ(f.rec.calls, (Lines{L"getContactDetails(kiosk7)"})); // no setSettings after the failure
    EXPECT_EQ(f.Messages(), (Lines{L"OnLogin: {\"peerId\": \"kiosk7@srv\"}", L"OnAppException: getAbook failed"}));
    // Malformed parameters are contained as well.
    f.Clear();
    // Text where a number is expected. The single message is the error itself; the usual state
    // line is not written, because reading the arguments fails first.
    f.Event(ev::OnXChangeState, {L"x"});
    EXPECT_EQ(f.Messages().size(), 1u);
    EXPECT_EQ(f.Messages()[0].rfind(L"OnAppException: ", 0), 0u);
}

// A repeated state is not filtered out: the second event does all the work of the first once more.
TEST(KioskEvents, SameStateAgainRepaintsAndStartsThePromoAgain) {
    KioskFixture f;
    f.State(3);
    f.State(3);
    // The state's pictures each time before the promo: its player's work never delays them.
    const Lines once = {L"pictures 2 1", L"promo place 324,204,1596,919", L"promo show", L"promo play promo.avi"};
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(f.rec.calls, twice);
}

// Calling works in state 3 and hanging up in states 4 and 5; anywhere else the command is dropped
// without an error. Both commands run on the same fixture. In the row for state 3 the hang-up
// after the call still does nothing, since the state follows the control's events and not the
// kiosk's own calls.
TEST(KioskCommands, RelayedCommandsFollowTheState) {
    struct Row {
        int state; // control state, -2: stay csNone
        Lines afterCall, afterHangUp;
    };
    const std::vector<Row> rows = {
        {-2, {}, {}},
        {1, {}, {}},
        {2, {}, {}},
        {3, {L"call(op1@srv)"}, {}},
        {4, {}, {L"hangUp()"}},
        {5, {}, {L"hangUp()"}},
        {6, {}, {}},
    };
    for (const auto& r : rows) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.sCallTo = L"op1@srv";
        KioskFixture f(c);
        if (r.state != -2) f.State(r.state);
        // Entering a state records its pictures and perhaps the promo, which would otherwise mix
        // with the command's calls.
        f.rec.calls.clear();
        f.kiosk.WMKioskCall();
        EXPECT_EQ(f.rec.calls, r.afterCall) << r.state;
        f.rec.calls.clear();
        f.kiosk.WMKioskHangUp();
        EXPECT_EQ(f.rec.calls, r.afterHangUp) << r.state;
    }
    // Terminate needs neither a started control nor a certain state: a new fixture without any
    // event obeys it at once.
    KioskFixture f;
    f.kiosk.WMKioskTerminate();
    EXPECT_EQ(f.rec.calls, (Lines{L"terminate"}));
}
