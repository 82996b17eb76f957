#include <gtest/gtest.h>

#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

namespace {

TMarkupConfig Rule(TCallToType type, const std::wstring& callTo) {
    TMarkupConfig c = KioskFixture::DefaultConfig();
    c.iCallToType = type;
    c.sCallTo = callTo;
    return c;
}

// A kiosk logged in as kiosk7@srv, idle, with an address book.
struct Idle : KioskFixture {
    explicit Idle(TMarkupConfig c, const std::wstring& abook = L"") : KioskFixture(c) {
        Login(L"kiosk7@srv");
        if (!abook.empty()) Abook(abook);
        State(3);
        Clear();
    }
};

} // namespace

TEST(SplitCommaText, Rules) {
    struct Row {
        std::wstring text;
        Lines items;
    };
    const std::vector<Row> rows = {
        {L"", {}},
        {L"   ", {}},
        {L"a", {L"a"}},
        {L"a,b,c", {L"a", L"b", L"c"}},
        {L"a, b ,\tc", {L"a", L"b", L"c"}},
        {L"a b", {L"a", L"b"}},
        {L"\"a b\",c", {L"a b", L"c"}},
        {L"\"x,y\", z", {L"x,y", L"z"}},
        {L"\"say \"\"hi\"\"\"", {L"say \"hi\""}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L",a", {L"", L"a"}},
        {L"a,", {L"a", L""}},
        {L"a, ", {L"a"}},
        {L"\"open", {L"open"}},
        {L"\"q\"rest", {L"q", L"rest"}},
        {L" a\r\nb ", {L"a", L"b"}},
    };
    for (const auto& r : rows) EXPECT_EQ(SplitCommaText(r.text), r.items) << ToUtf8(r.text);
}

// The manager's notice goes to CorrectUserID(sManager) as it is, without trimming: each row's
// completed identifier is what the control is asked to send to.
TEST(CorrectUserID, CompletesBareNamesOnlyWhileLoggedIn) {
    struct Row {
        const char* what;
        const wchar_t* login; // the peerId of the login, null: never logged in
        bool loggedOut;       // logged out again after that login
        const wchar_t* manager;
        const wchar_t* completed;
    };
    const Row rows[] = {
        {"before login a bare name stays bare", nullptr, false, L"op2", L"op2"},
        {"a bare name gets the login's server", L"kiosk7@srv", false, L"op2", L"op2@srv"},
        {"a full identifier stays as it is", L"kiosk7@srv", false, L"op2@other", L"op2@other"},
        {"nothing is trimmed or lower-cased", L"kiosk7@srv", false, L" Op2 ", L" Op2 @srv"},
        {"from the login's first @ to its end", L"k@a@b", false, L"x", L"x@a@b"},
        {"a login without @ completes nothing", L"kiosk7", false, L"op2", L"op2"},
        {"after a logout a bare name stays bare", L"kiosk7@srv", true, L"op2", L"op2"},
    };
    for (const Row& r : rows) {
        TMarkupConfig c = Rule(ctUser, L"op@host");
        c.bNotifyManager = true;
        c.sManager = r.manager;
        KioskFixture f(c);
        if (r.login) f.Login(r.login);
        if (r.loggedOut) f.Event(ev::OnLogout, {L""});
        f.State(3);
        f.Clear();
        f.kiosk.WMKioskCall();
        EXPECT_EQ(f.rec.calls, (Lines{std::wstring(L"sendMessage(") + r.completed + L",\"kiosk7\" calling to \"op@host\")",
                                      L"call(op@host)"}))
            << r.what;
    }
}

// An empty list item is completed like any other: "@srv", called only when the book says so.
TEST(CorrectUserID, AnEmptyListItemIsCompletedAndLookedUp) {
    Idle f(Rule(ctUsersList, L",b"), Contact(L"@srv", 1) + L"," + Contact(L"b@srv", 1));
    f.kiosk.WMKioskCall();
    EXPECT_EQ(f.rec.calls, (Lines{L"call(@srv)"}));
}

TEST(CallOperator, RulesNoticesAndCalls) {
    const std::wstring book = Contact(L"a@srv", 0) + L"," + Contact(L"b@srv", 0) + L"," + Contact(L"c@srv", 1) + L"," +
                              Contact(L"known@srv", 0);
    const std::wstring nobody = L"\"kiosk7\" call to \"\": No available operators";
    struct Row {
        const char* what;
        TMarkupConfig config;
        Lines log;
        Lines calls;
    };
    const std::vector<Row> rows = {
        {"user absent from the book", Rule(ctUser, L"op9"), {L"\"kiosk7\" calling to \"op9@srv\""}, {L"call(op9@srv)"}},
        {"user known and offline", Rule(ctUser, L"known"),
         {L"\"kiosk7\" calling to \"known@srv\"", L"User is not available: known@srv"}, {L"call(known@srv)"}},
        {"user online", Rule(ctUser, L"c@srv"), {L"\"kiosk7\" calling to \"c@srv\""}, {L"call(c@srv)"}},
        // A blank user is nobody: completing it would dial "@srv".
        {"user empty", Rule(ctUser, L""), {L"\"kiosk7\" call to \"\": No available operators"}, {}},
        {"user of blanks", Rule(ctUser, L" \t"), {L"\"kiosk7\" call to \"\": No available operators"}, {}},
        {"list, first online wins", Rule(ctUsersList, L"a, b, c"), {L"\"kiosk7\" calling to \"c@srv\""}, {L"call(c@srv)"}},
        {"list, nobody online", Rule(ctUsersList, L"a,b"), {nobody}, {}},
        {"list, empty", Rule(ctUsersList, L""), {nobody}, {}},
        {"unknown rule", Rule(static_cast<TCallToType>(3), L"c@srv"), {nobody}, {}},
    };
    for (const auto& r : rows) {
        Idle f(r.config, book);
        f.kiosk.imgCallOrRejectClick();
        EXPECT_EQ(f.Messages(), r.log) << r.what;
        EXPECT_EQ(f.rec.calls, r.calls) << r.what;
    }
}

TEST(CallOperator, RandomFromTheAddressBook) {
    { // empty book
        Idle f(Rule(ctAB, L""));
        f.kiosk.WMKioskCall();
        EXPECT_EQ(f.Messages(), (Lines{L"Call random by AB: all users=0, online=0", L"Online users: ",
                                       L"\"kiosk7\" call to \"\": No available operators"}));
        EXPECT_TRUE(f.rec.calls.empty());
        EXPECT_TRUE(f.random.asked.empty());
    }
    { // the second online entry, used as stored
        Idle f(Rule(ctAB, L""), Contact(L"a@x", 1) + L"," + Contact(L"b@x", 0) + L"," + Contact(L"c@y", 1));
        f.random.draws = {1};
        f.kiosk.WMKioskCall();
        EXPECT_EQ(f.Messages(), (Lines{L"Call random by AB: all users=3, online=2", L"Online users: a@x, c@y",
                                       L"Random: 1", L"\"kiosk7\" calling to \"c@y\""}));
        EXPECT_EQ(f.rec.calls, (Lines{L"call(c@y)"}));
        EXPECT_EQ(f.random.asked, (std::vector<int>{2}));
        EXPECT_EQ(f.random.reseeds, 1);
    }
    { // one online entry: always it, "Random: 0"
        Idle f(Rule(ctAB, L""), Contact(L"b@x", 0) + L"," + Contact(L"only@x", 1));
        f.kiosk.WMKioskCall();
        EXPECT_EQ(f.Messages()[2], L"Random: 0");
        EXPECT_EQ(f.rec.calls, (Lines{L"call(only@x)"}));
    }
}

TEST(CallOperator, ManagerReceivesNoticesBeforeTheyAreLogged) {
    TMarkupConfig c = Rule(ctUser, L"known");
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Idle f(c, Contact(L"known@srv", 0));
    f.kiosk.WMKioskCall();
    EXPECT_EQ(f.rec.calls, (Lines{L"sendMessage(boss@srv,\"kiosk7\" calling to \"known@srv\")",
                                  L"sendMessage(boss@srv,User is not available: known@srv)", L"call(known@srv)"}));
    EXPECT_EQ(f.Messages().size(), 2u);

    TMarkupConfig noManager = c;
    noManager.sManager = L"";
    Idle g(noManager);
    g.kiosk.WMKioskCall();
    EXPECT_EQ(g.rec.calls, (Lines{L"call(known@srv)"}));

    TMarkupConfig off = c;
    off.bNotifyManager = false;
    Idle h(off);
    h.kiosk.WMKioskCall();
    EXPECT_EQ(h.rec.calls, (Lines{L"call(known@srv)"}));
}

// The automatic call of "-call" is placed in whatever state the first address book finds the
// kiosk: its notices reach the manager only in csNormal, csWait and csConference, and the log always.
TEST(CallOperator, ManagerChatOnlyInNormalWaitAndConference) {
    TMarkupConfig c = Rule(ctUser, L"op@srv");
    c.bNotifyManager = true;
    c.sManager = L"boss@srv";
    const struct {
        int state; // the control's state before the book, -1: none reported (csNone)
        bool chat;
    } rows[] = {{-1, false}, {0, false}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}, {6, false}};
    for (const auto& r : rows) {
        KioskFixture f(c, true, StartOptions{.callOnFirstAbook = true});
        if (r.state >= 0) f.State(r.state);
        f.Clear();
        f.Abook(L"");
        const Lines calls = r.chat ? Lines{L"sendMessage(boss@srv,\"kiosk7\" calling to \"op@srv\")", L"call(op@srv)"}
                                   : Lines{L"call(op@srv)"};
        EXPECT_EQ(f.rec.calls, calls) << r.state;
        EXPECT_EQ(f.Messages(), (Lines{L"\"kiosk7\" calling to \"op@srv\""})) << r.state;
    }
}

TEST(CallOperator, ButtonByState) {
    Idle f(Rule(ctUser, L"op"));
    for (int state : {0, 1, 2, 6}) {
        f.State(state);
        f.rec.calls.clear();
        f.kiosk.imgCallOrRejectClick();
        EXPECT_TRUE(f.rec.calls.empty()) << state;
    }
    for (int state : {4, 5}) {
        f.State(state);
        f.rec.calls.clear();
        f.kiosk.imgCallOrRejectClick();
        EXPECT_EQ(f.rec.calls, (Lines{L"hangUp()"})) << state;
    }
}

// A call that fails reaches the caller (the window's error handler shows it); the notices before
// it have gone out already: sent to the manager first, then logged.
TEST(CallOperator, FailuresFromTheButtonReachTheCaller) {
    Idle f(Rule(ctUser, L"op"));
    f.control.failing = L"call";
    EXPECT_THROW(f.kiosk.imgCallOrRejectClick(), KioskError);
    EXPECT_TRUE(f.rec.calls.empty());
    EXPECT_EQ(f.Messages(), (Lines{L"\"kiosk7\" calling to \"op@srv\""}));

    TMarkupConfig c = Rule(ctUser, L"op");
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Idle g(c, Contact(L"op@srv", 0));
    g.control.failing = L"call";
    EXPECT_THROW(g.kiosk.imgCallOrRejectClick(), KioskError);
    EXPECT_EQ(g.rec.calls, (Lines{L"sendMessage(boss@srv,\"kiosk7\" calling to \"op@srv\")",
                                  L"sendMessage(boss@srv,User is not available: op@srv)"}));
    EXPECT_EQ(g.Messages(), (Lines{L"\"kiosk7\" calling to \"op@srv\"", L"User is not available: op@srv"}));
}

// The notice to the manager is auxiliary: when it cannot be sent, that is logged, the notice's
// own line is still written, and the visitor's call goes on.
TEST(CallOperator, FailingNoticeNeitherCancelsTheCallNorLosesItsLine) {
    TMarkupConfig c = Rule(ctUser, L"op");
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Idle g(c);
    g.control.failing = L"sendMessage";
    EXPECT_NO_THROW(g.kiosk.WMKioskCall());
    EXPECT_EQ(g.Messages(), (Lines{L"OnAppException: sendMessage failed", L"\"kiosk7\" calling to \"op@srv\""}));
    EXPECT_EQ(g.rec.calls, (Lines{L"call(op@srv)"}));
}

TEST(CallOperator, AutomaticCallOnceOnTheFirstAddressBook) {
    KioskFixture f(Rule(ctUser, L"op1"), true, StartOptions{.callOnFirstAbook = true});
    f.Login(L"kiosk7@srv");
    f.Clear();
    f.Abook(Contact(L"op1@srv", 1)); // still csNone: calls, notices only logged
    EXPECT_EQ(f.rec.calls, (Lines{L"call(op1@srv)"}));
    f.Abook(Contact(L"op1@srv", 1));
    EXPECT_EQ(f.rec.calls.size(), 1u);

    // A failing automatic call is contained inside the event, and it is not tried again.
    KioskFixture g(Rule(ctUser, L"op1"), true, StartOptions{.callOnFirstAbook = true});
    g.control.failing = L"call";
    g.Abook(Contact(L"op1@srv", 1));
    EXPECT_EQ(g.Messages().back(), L"OnAppException: call failed");
    g.control.failing.clear();
    g.Clear();
    g.Abook(Contact(L"op1@srv", 1));
    EXPECT_TRUE(g.rec.calls.empty());

    // Without "-call" an address book calls nobody.
    KioskFixture h(Rule(ctUser, L"op1"));
    h.Abook(Contact(L"op1@srv", 1));
    EXPECT_TRUE(h.rec.calls.empty());
}
