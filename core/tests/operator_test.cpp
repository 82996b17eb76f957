#include <gtest/gtest.h>

#include "fakes.h"
#include "base/text.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;
using Lines = std::vector<std::wstring>;

namespace {

std::wstring Contact(const std::wstring& id, int status) {
    return L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + id + L"\", \"status\": " + std::to_wstring(status) + L"}";
}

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

TEST(CorrectUserID, CompletesBareNamesOnlyWhileLoggedIn) {
    KioskFixture f;
    EXPECT_EQ(f.kiosk.CorrectUserID(L"op2"), L"op2"); // before login
    f.Login(L"kiosk7@srv");
    EXPECT_EQ(f.kiosk.CorrectUserID(L"op2"), L"op2@srv");
    EXPECT_EQ(f.kiosk.CorrectUserID(L"op2@other"), L"op2@other");
    EXPECT_EQ(f.kiosk.CorrectUserID(L" Op2 "), L" Op2 @srv");
    EXPECT_EQ(f.kiosk.CorrectUserID(L""), L"@srv");
    f.Login(L"k@a@b");
    EXPECT_EQ(f.kiosk.CorrectUserID(L"x"), L"x@a@b");
    f.Event(ev::OnLogout, {L""});
    EXPECT_EQ(f.kiosk.CorrectUserID(L"op2"), L"op2");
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
        f.kiosk.CallOperator();
        EXPECT_EQ(f.Messages(), (Lines{L"Call random by AB: all users=0, online=0", L"Online users: ",
                                       L"\"kiosk7\" call to \"\": No available operators"}));
        EXPECT_TRUE(f.rec.calls.empty());
        EXPECT_TRUE(f.random.asked.empty());
    }
    { // the second online entry, used as stored
        Idle f(Rule(ctAB, L""), Contact(L"a@x", 1) + L"," + Contact(L"b@x", 0) + L"," + Contact(L"c@y", 1));
        f.random.draws = {1};
        f.kiosk.CallOperator();
        EXPECT_EQ(f.Messages(), (Lines{L"Call random by AB: all users=3, online=2", L"Online users: a@x, c@y",
                                       L"Random: 1", L"\"kiosk7\" calling to \"c@y\""}));
        EXPECT_EQ(f.rec.calls, (Lines{L"call(c@y)"}));
        EXPECT_EQ(f.random.asked, (std::vector<int>{2}));
        EXPECT_EQ(f.random.reseeds, 1);
    }
    { // one online entry: always it, "Random: 0"
        Idle f(Rule(ctAB, L""), Contact(L"b@x", 0) + L"," + Contact(L"only@x", 1));
        f.kiosk.CallOperator();
        EXPECT_EQ(f.Messages()[2], L"Random: 0");
        EXPECT_EQ(f.rec.calls, (Lines{L"call(only@x)"}));
    }
}

TEST(CallOperator, ManagerReceivesNoticesBeforeTheyAreLogged) {
    TMarkupConfig c = Rule(ctUser, L"known");
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Idle f(c, Contact(L"known@srv", 0));
    f.kiosk.CallOperator();
    EXPECT_EQ(f.rec.calls, (Lines{L"sendMessage(boss@srv,\"kiosk7\" calling to \"known@srv\")",
                                  L"sendMessage(boss@srv,User is not available: known@srv)", L"call(known@srv)"}));
    EXPECT_EQ(f.Messages().size(), 2u);

    TMarkupConfig noManager = c;
    noManager.sManager = L"";
    Idle g(noManager);
    g.kiosk.CallOperator();
    EXPECT_EQ(g.rec.calls, (Lines{L"call(known@srv)"}));

    TMarkupConfig off = c;
    off.bNotifyManager = false;
    Idle h(off);
    h.kiosk.CallOperator();
    EXPECT_EQ(h.rec.calls, (Lines{L"call(known@srv)"}));
}

TEST(CallOperator, ManagerChatOnlyInNormalWaitAndConference) {
    TMarkupConfig c = Rule(ctUser, L"op");
    c.bNotifyManager = true;
    c.sManager = L"boss@srv";
    for (int state : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        KioskFixture f(c);
        if (state >= 0) f.State(state);
        f.Clear();
        f.kiosk.SendWarningMsg(L"note");
        const bool chat = state == 3 || state == 4 || state == 5;
        EXPECT_EQ(f.rec.calls, chat ? Lines{L"sendMessage(boss@srv,note)"} : Lines{}) << state;
        EXPECT_EQ(f.Messages(), (Lines{L"note"}));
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

TEST(CallOperator, FailuresFromTheButtonReachTheCaller) {
    Idle f(Rule(ctUser, L"op"));
    f.control.failing = L"call";
    EXPECT_THROW(f.kiosk.imgCallOrRejectClick(), KioskError);
    TMarkupConfig c = Rule(ctUser, L"op");
    c.bNotifyManager = true;
    c.sManager = L"boss";
    Idle g(c);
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
    KioskFixture f(Rule(ctUser, L"op1"));
    f.kiosk.SetAfterMustCall(true);
    f.Login(L"kiosk7@srv");
    f.Clear();
    f.Abook(Contact(L"op1@srv", 1)); // still csNone: calls, notices only logged
    EXPECT_FALSE(f.kiosk.AfterMustCall());
    EXPECT_EQ(f.rec.calls, (Lines{L"call(op1@srv)"}));
    f.Abook(Contact(L"op1@srv", 1));
    EXPECT_EQ(f.rec.calls.size(), 1u);

    KioskFixture g(Rule(ctUser, L"op1"));
    g.kiosk.SetAfterMustCall(true);
    g.control.failing = L"call";
    g.Abook(Contact(L"op1@srv", 1)); // contained inside the event
    EXPECT_EQ(g.Messages().back(), L"OnAppException: call failed");
    EXPECT_FALSE(g.kiosk.AfterMustCall());
}
