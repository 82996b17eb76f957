#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fakes.h"
#include "random.h"
#include "text.h"
#include "user_cache.h"

using namespace kiosk;
using namespace kiosk::test;

namespace {
std::wstring Book(const std::wstring& elements, const std::wstring& event = L"onAbookUpdate") {
    return L"{\"event\": \"" + event + L"\", \"abook\": [" + elements + L"]}";
}
std::wstring Contact(const std::wstring& id, const std::wstring& status) {
    return L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + id + L" name\", \"status\": " + status + L"}";
}
std::vector<std::wstring> Ids(const TUserCache& c) {
    std::vector<std::wstring> ids;
    for (int i = 0; i < c.Count(); ++i) ids.push_back(c.UserData(i).ID + L"=" + std::to_wstring(c.UserData(i).Status));
    return ids;
}
} // namespace

TEST(UserCache, IgnoresPayloadsThatAreNoAddressBook) {
    const std::wstring ignored[] = {
        L"not json",
        L"[1]",
        Book(Contact(L"a", L"1"), L"onAbookUpdateX"),
        Book(Contact(L"a", L"1"), L"onConferenceCreated"),
        L"{\"abook\": [" + Contact(L"a", L"1") + L"]}",
        L"{\"event\": \"onAbookUpdate\", \"abook\": {}}",
        L"{\"event\": \"onAbookUpdate\"}",
    };
    for (const auto& payload : ignored) {
        TUserCache cache;
        cache.Update(payload);
        EXPECT_EQ(cache.Count(), 0) << ToUtf8(payload);
    }
    TUserCache upper;
    upper.Update(Book(Contact(L"a", L"1"), L"ONABOOKUPDATE"));
    EXPECT_EQ(upper.Count(), 1);
}

TEST(UserCache, MergesInPlaceInOrderOfFirstArrival) {
    TUserCache cache;
    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0") + L"," + Contact(L"c", L"1")));
    cache.Update(Book(Contact(L"b", L"1") + L"," + Contact(L"a", L"0") + L"," + Contact(L"d", L"7")));
    EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"a=0", L"b=1", L"c=1", L"d=7"}));
    EXPECT_EQ(cache.UserData(1).DN, L"b name");
}

TEST(UserCache, ElementRules) {
    TUserCache cache;
    cache.Update(Book(L"5, \"text\", null, " + Contact(L"s", L"\"1\"") + L"," + Contact(L"busy", L"\"busy\"") + L"," +
                      Contact(L"f", L"1.0") + L"," + Contact(L"Case@x", L"1") + L"," + Contact(L"case@x", L"0") + L"," +
                      L"{\"peerId\": \"nostatus\", \"peerDn\": \"N\"}," + Contact(L"after", L"1")));
    // An incomplete contact is skipped; the contacts after it are still merged.
    EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"s=1", L"busy=-1", L"f=-1", L"Case@x=1", L"case@x=0", L"after=1"}));
    EXPECT_TRUE(cache.IsOnline(L"s"));
    EXPECT_TRUE(cache.IsOnline(L"Case@x"));
    EXPECT_FALSE(cache.IsOnline(L"case@x"));
    EXPECT_TRUE(cache.IsOnline(L"after"));
}

TEST(UserCache, ContactWithoutAnyOneFieldIsSkippedAndTheRestMerged) {
    const std::wstring incomplete[] = {
        L"{\"peerDn\": \"N\", \"status\": 1}",
        L"{\"peerId\": \"n\", \"status\": 1}",
        L"{\"peerId\": \"n\", \"peerDn\": \"N\"}",
    };
    for (const auto& element : incomplete) {
        TUserCache cache;
        cache.Update(Book(Contact(L"a", L"1") + L"," + element + L"," + Contact(L"b", L"1")));
        EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"a=1", L"b=1"})) << ToUtf8(element);
    }
}

TEST(UserCache, Queries) {
    TUserCache cache;
    EXPECT_EQ(cache.GetUserByStatusComaText(TUserStatus::usOnline), L"");
    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0") + L"," + Contact(L"c", L"1")));
    EXPECT_EQ(cache.GetUserByStatusComaText(TUserStatus::usOnline), L"a, c");
    EXPECT_EQ(cache.GetUserByStatusComaText(TUserStatus::usUnknown), L"b");
    EXPECT_EQ(cache.GetUserCountByStatus(TUserStatus::usOnline), 2);
    EXPECT_EQ(cache.GetUserStatusById(L"zz"), -1);
    EXPECT_EQ(cache.GetUserStatusById(L"b"), 0);
    EXPECT_EQ(cache.GetUserDataById(L"zz"), nullptr);
}

TEST(UserCache, RandomOnlineUser) {
    ScriptedRandom random;
    TUserCache cache;
    std::wstring warning = L"W:";
    EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), L"");
    EXPECT_EQ(warning, L"W:Call random by AB: all users=0, online=0\r\nOnline users: \r\nNo available operators");

    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0") + L"," + Contact(L"c", L"1")));
    random.draws = {1};
    warning.clear();
    EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), L"c");
    EXPECT_EQ(warning, L"Call random by AB: all users=3, online=2\r\nOnline users: a, c");
    EXPECT_EQ(random.asked.back(), 2);
    EXPECT_EQ(random.reseeds, 2);
}

// The real generator: every online entry is reachable, with frequencies near uniform.
TEST(UserCache, ClockSeededRandomIsUniform) {
    std::uint64_t tick = 1000;
    ClockSeededRandom random([&] { return tick++; }); // deterministic "clock"
    TUserCache cache;
    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"x", L"0") + L"," + Contact(L"b", L"1") + L"," +
                      Contact(L"c", L"1") + L"," + Contact(L"d", L"1")));
    std::map<std::wstring, int> hits;
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        std::wstring w;
        ++hits[cache.GetRandomOnlineUser(w, random)];
    }
    ASSERT_EQ(hits.size(), 4u);
    for (const auto& [id, n] : hits) {
        EXPECT_NE(id, L"x");
        EXPECT_NEAR(n, draws / 4, draws / 40) << ToUtf8(id); // within 10 %: far outside chance for a fair draw
    }
}

// The indexed cache against the plain list of first arrivals that it replaces: random updates over
// a small pool of identifiers (repeats inside one payload, letter-case twins, a Clear in between) must give the same entries, in the same order, and the same answers.
TEST(UserCache, IndexAgreesWithAPlainListModel) {
    struct Entry {
        std::wstring id, dn;
        std::int32_t status;
    };
    const std::wstring pool[] = {L"a@s", L"A@s", L"b@s", L"c@t", L"a@s ", L"d", L"e@s", L"f@s"};
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    TUserCache cache;
    std::vector<Entry> model;
    for (int round = 0; round < 300; ++round) {
        if (round == 150) {
            cache.Clear();
            model.clear();
        }
        std::wstring elements;
        const std::uint32_t count = next(12);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::wstring& id = pool[next(std::size(pool))];
            const std::wstring dn = L"dn" + std::to_wstring(next(100));
            const std::int32_t status = static_cast<std::int32_t>(next(3));
            if (!elements.empty()) elements += L",";
            elements += L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + dn + L"\", \"status\": " +
                        std::to_wstring(status) + L"}";
            auto known = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.id == id; });
            if (known != model.end()) {
                known->dn = dn;
                known->status = status;
            } else {
                model.push_back({id, dn, status});
            }
        }
        cache.Update(Book(elements));

        ASSERT_EQ(cache.Count(), static_cast<int>(model.size())) << "round " << round;
        std::wstring online;
        for (size_t i = 0; i < model.size(); ++i) {
            const TUserData& d = cache.UserData(static_cast<int>(i));
            EXPECT_EQ(d.ID, model[i].id);
            EXPECT_EQ(d.DN, model[i].dn);
            EXPECT_EQ(d.Status, model[i].status);
            if (model[i].status == 1) online += (online.empty() ? L"" : L", ") + model[i].id;
        }
        EXPECT_EQ(cache.GetUserByStatusComaText(TUserStatus::usOnline), online);
        for (const std::wstring& id : pool) {
            auto known = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.id == id; });
            const TUserData* found = cache.GetUserDataById(id);
            ASSERT_EQ(found != nullptr, known != model.end()) << ToUtf8(id);
            if (found) {
                EXPECT_EQ(found, &cache.UserData(static_cast<int>(known - model.begin())));
            }
            EXPECT_EQ(cache.IsOnline(id), known != model.end() && known->status == 1);
        }
        ScriptedRandom random;
        const int onlineCount = cache.GetUserCountByStatus(TUserStatus::usOnline);
        for (int n = 0; n < onlineCount; ++n) {
            random.draws = {n};
            std::wstring warning;
            int seen = -1;
            std::wstring expected;
            for (const Entry& e : model)
                if (e.status == 1 && ++seen == n) expected = TrimControl(e.id);
            EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), expected);
        }
    }
}
