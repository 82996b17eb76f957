// Whose chat messages reach the screen: the rule itself, then the kiosk with it (what is logged,
// what is shown, which calls make a peer known, and "Chat From Anyone").
#include <gtest/gtest.h>

#include <set>

#include "fakes.h"
#include "overlays/chat_senders.h"

using namespace kiosk;
using namespace kiosk::test;
namespace ev = kiosk::event_id;

namespace {

// One case of the rule: the settings that can make an account known, the peer of the call, the
// sender to judge and the expected answer. name becomes part of the test's name, so it may hold
// letters and digits only and must be unique.
struct SenderRow {
    const char* name;
    TCallToType callToType;
    std::wstring callTo;
    std::wstring manager;
    std::wstring callPeer;
    std::wstring sender;
    bool known;
};

class ChatSenderRule : public ::testing::TestWithParam<SenderRow> {};

TEST_P(ChatSenderRule, KnownOrNot) {
    const SenderRow& row = GetParam();
    TMarkupConfig config;
    config.iCallToType = row.callToType;
    config.sCallTo = row.callTo;
    config.sManager = row.manager;
    const std::set<std::wstring> addressBook = {L"ab1@srv", L"Ab2@srv"};
    // The rule gets its surroundings as functions: the first completes a bare name with the
    // server, so op1 becomes op1@srv while op1@other stays, and the second looks in the address
    // book. The last member is the call's peer. The lambdas refer to locals, so known must not
    // outlive this test body.
    const KnownChatSenders known{
        config,
        [](const std::wstring& id) { return id.find(L'@') == std::wstring::npos ? id + L"@srv" : id; },
        [&](const std::wstring& id) { return addressBook.contains(id); }, row.callPeer};
    EXPECT_EQ(IsKnownChatSender(row.sender, known), row.known);
}

// Configured names are trimmed and completed before they are compared, but the sender is taken as
// it came: "op1" as a setting admits op1@srv and not a sender that calls itself op1. Blank
// settings must be dropped before completion, or "  " would become "@srv" and admit a sender of
// that name. A list is split into its items, quotes removed, while the one-user type takes
// "op1,op2" as a single name.
INSTANTIATE_TEST_SUITE_P(
    Rows, ChatSenderRule,
    ::testing::Values(
        SenderRow{"StrangerWithNothingConfigured", ctUser, L"", L"", L"", L"stranger@srv", false},
        SenderRow{"EmptySenderIsNobody", ctUser, L"", L"", L"", L"", false},
        SenderRow{"BlankCallToDoesNotMakeTheBareServerKnown", ctUser, L"  ", L"", L"", L"@srv", false},
        SenderRow{"CallToUserCompleted", ctUser, L"op1", L"", L"", L"op1@srv", true},
        SenderRow{"CallToUserTrimmed", ctUser, L" op1 \t", L"", L"", L"op1@srv", true},
        SenderRow{"CallToUserFullIdOfAnotherServer", ctUser, L"op1@other", L"", L"", L"op1@other", true},
        SenderRow{"CallToUserNotOnOurServer", ctUser, L"op1@other", L"", L"", L"op1@srv", false},
        SenderRow{"LetterCaseCounts", ctUser, L"op1", L"", L"", L"OP1@srv", false},
        SenderRow{"BareSenderIsNotCompleted", ctUser, L"op1", L"", L"", L"op1", false},
        SenderRow{"ListFirst", ctUsersList, L"op1, op2 ,\"op 3\"", L"", L"", L"op1@srv", true},
        SenderRow{"ListMiddleTrimmed", ctUsersList, L"op1, op2 ,\"op 3\"", L"", L"", L"op2@srv", true},
        SenderRow{"ListQuotedItem", ctUsersList, L"op1, op2 ,\"op 3\"", L"", L"", L"op 3@srv", true},
        SenderRow{"ListWholeTextIsNoAccount", ctUsersList, L"op1,op2", L"", L"", L"op1,op2@srv", false},
        SenderRow{"OneUserRuleTakesTheTextAsOneName", ctUser, L"op1,op2", L"", L"", L"op2@srv", false},
        SenderRow{"AddressBookRuleNamesNoAccountOfItsOwn", ctAB, L"op1", L"", L"", L"op1@srv", false},
        SenderRow{"ManagerCompleted", ctAB, L"", L"boss", L"", L"boss@srv", true},
        SenderRow{"ManagerFullId", ctUser, L"op1", L"boss@hq", L"", L"boss@hq", true},
        SenderRow{"AddressBookEntry", ctAB, L"", L"", L"", L"ab1@srv", true},
        SenderRow{"AddressBookExactCase", ctAB, L"", L"", L"", L"ab2@srv", false},
        SenderRow{"CallPeer", ctUser, L"", L"", L"guest@far", L"guest@far", true},
        SenderRow{"CallPeerExactly", ctUser, L"", L"", L"guest@far", L"guest@far2", false}),
    [](const ::testing::TestParamInfo<SenderRow>& info) { return std::string(info.param.name); });

// The kiosk logged in as kiosk7@srv with one address-book contact and the manager "boss".
struct ChatKiosk {
    KioskFixture f;
    explicit ChatKiosk(std::uint32_t chatFromAnyone = 0, bool showChat = true) : f(Config(showChat), false) {
        // Written only when it is not 0, so the default argument also tests a missing value. It
        // has to be in the registry before FormCreate starts the kiosk.
        if (chatFromAnyone != 0) f.registry.values[L"Chat From Anyone"] = DwordValue(chatFromAnyone);
        f.kiosk.FormCreate();
        f.kiosk.FormShow();
        f.Login();
        f.Abook(Contact(L"ab1@srv", 1));
        // Drops what starting, logging in and the address book have recorded, so the tests can
        // count messages from zero.
        f.Clear();
    }
    static TMarkupConfig Config(bool showChat) {
        TMarkupConfig c = KioskFixture::DefaultConfig();
        c.sManager = L"boss";
        c.bShowChat = showChat;
        return c;
    }
    void Chat(const std::wstring& from, const std::wstring& text) {
        f.Event(ev::OnIncomingChatMessage, {from, L"N", text, std::int64_t{1}});
    }
    // Looks for a recorded call that ends in the whole text. The "ms: " in front keeps a longer
    // message with the same ending from matching.
    bool Shown(const std::wstring& text) const {
        for (const auto& call : f.rec.calls)
            if (call.ends_with(L"ms: " + text)) return true;
        return false;
    }
};

// The suffix of the log line when the sender is refused; the message text itself is still logged
// in front of it.
constexpr wchar_t kNotShown[] = L" (not shown: the sender is not known to this kiosk)";

TEST(ChatSenders, KnownSendersAreShownStrangersOnlyLogged) {
    ChatKiosk k;
    k.Chat(L"ab1@srv", L"from the book");
    // The setting holds only "boss"; the login as kiosk7@srv supplies the server that makes it
    // boss@srv.
    k.Chat(L"boss@srv", L"from the manager");
    k.Chat(L"mallory@srv", L"buy now");
    EXPECT_TRUE(k.Shown(L"from the book"));
    EXPECT_TRUE(k.Shown(L"from the manager"));
    EXPECT_FALSE(k.Shown(L"buy now"));
    EXPECT_EQ(k.f.Messages(), (std::vector<std::wstring>{
                                  L"OnIncomingChatMessage: ab1@srv, \"N\"; \"from the book\"",
                                  L"OnIncomingChatMessage: boss@srv, \"N\"; \"from the manager\"",
                                  std::wstring(L"OnIncomingChatMessage: mallory@srv, \"N\"; \"buy now\"") + kNotShown}));
}

TEST(ChatSenders, GroupChatFollowsTheSameRule) {
    ChatKiosk k;
    k.f.Event(ev::OnIncomingGroupChatMessage, {L"mallory@srv", L"N", L"hi all", std::int64_t{1}});
    k.f.Event(ev::OnIncomingGroupChatMessage, {L"ab1@srv", L"N", L"hello", std::int64_t{1}});
    EXPECT_FALSE(k.Shown(L"hi all"));
    EXPECT_TRUE(k.Shown(L"hello"));
    // ASSERT and not EXPECT, because the next lines index both entries.
    ASSERT_EQ(k.f.Messages().size(), 2u);
    EXPECT_TRUE(k.f.Messages()[0].ends_with(kNotShown));
    EXPECT_FALSE(k.f.Messages()[1].ends_with(kNotShown));
}

// The other side of a call becomes known with the call and stays known after it ended, until the
// next call replaces it.
TEST(ChatSenders, PeerOfTheCurrentOrLastCall) {
    struct Row {
        const char* name;
        std::vector<std::pair<int, std::wstring>> events; // each with one text argument
        std::wstring sender;
        bool shown;
    };
    // The rows replay events in order and then let one sender write. "visitor" shows that the peer
    // of a conference is completed to visitor@srv. The invitation that is not JSON has no peer to
    // offer, so it must not wipe guest@far, whereas a later call with a peer must.
    const std::vector<Row> rows = {
        {"incoming call", {{ev::OnInviteReceived, L"{\"peerId\": \"guest@far\"}"}}, L"guest@far", true},
        {"incoming call ended",
         {{ev::OnInviteReceived, L"{\"peerId\": \"guest@far\"}"}, {ev::OnConferenceDeleted, L"{}"}},
         L"guest@far",
         true},
        {"conference with a bare name", {{ev::OnConferenceCreated, L"{\"peerId\": \"visitor\"}"}}, L"visitor@srv", true},
        {"a later call replaces the last peer",
         {{ev::OnInviteReceived, L"{\"peerId\": \"guest@far\"}"}, {ev::OnInviteReceived, L"{\"peerId\": \"other@far\"}"}},
         L"guest@far",
         false},
        {"an invitation without a peer keeps the last one",
         {{ev::OnInviteReceived, L"{\"peerId\": \"guest@far\"}"}, {ev::OnInviteReceived, L"not json"}},
         L"guest@far",
         true},
        {"no call yet", {}, L"guest@far", false},
    };
    for (const Row& row : rows) {
        // A fresh kiosk for each row, since a peer stays known after its call and would leak into
        // the next row.
        ChatKiosk k;
        for (const auto& [dispid, details] : row.events) k.f.Event(dispid, {details});
        k.Chat(row.sender, L"are you there?");
        EXPECT_EQ(k.Shown(L"are you there?"), row.shown) << row.name;
    }
}

// "Chat From Anyone" = 1 brings back the earlier behaviour; "Show chat message" still decides
// whether anything is shown at all.
TEST(ChatSenders, ChatFromAnyoneAndShowChat) {
    struct Row {
        std::uint32_t fromAnyone;
        bool showChat;
        const wchar_t* sender;
        bool shown;
        bool markedNotShown;
    };
    // Any value but 0 admits strangers, hence the row with 2. The log suffix speaks of the sender
    // only: with "Show chat message" off, ab1@srv is not shown yet carries no suffix, while
    // mallory@srv carries it whether chat is shown or not.
    const Row rows[] = {
        {1, true, L"mallory@srv", true, false},  {2, true, L"mallory@srv", true, false},
        {0, true, L"mallory@srv", false, true},  {1, false, L"mallory@srv", false, false},
        {0, false, L"ab1@srv", false, false},    {0, false, L"mallory@srv", false, true},
    };
    for (const Row& row : rows) {
        ChatKiosk k(row.fromAnyone, row.showChat);
        k.Chat(row.sender, L"hello");
        const std::wstring what = std::to_wstring(row.fromAnyone) + L" " + std::to_wstring(row.showChat) + L" " + row.sender;
        EXPECT_EQ(k.Shown(L"hello"), row.shown) << std::string(what.begin(), what.end());
        // Exactly one line per message, shown or not; the assertion also protects the index below.
        ASSERT_EQ(k.f.Messages().size(), 1u);
        EXPECT_EQ(k.f.Messages()[0].ends_with(kNotShown), row.markedNotShown) << std::string(what.begin(), what.end());
    }
}

} // namespace
