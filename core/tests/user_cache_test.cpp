/*
 * Checks how address-book payloads in JSON are merged into the user cache and how the cache then
 * answers lookups, online lists and random picks. Small hand-written payloads fix the single
 * rules. Larger tests compare the cache with slower reference versions: a plain list for merging
 * and lookup, and a document model for parsing. The pseudo-random tests use fixed seeds, so a
 * failure can be repeated. A refused payload has to leave the cache unchanged, and several tests
 * come back to that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "abook_model.h"
#include "fakes.h"
#include "base/random.h"
#include "base/text.h"
#include "kiosk/user_cache.h"

using namespace kiosk;
using namespace kiosk::test;

namespace {
// Elements go in as raw JSON text, so a test can put numbers, null or broken pieces among the
// contacts.
std::wstring Book(const std::wstring& elements, const std::wstring& event = L"onAbookUpdate") {
    return L"{\"event\": \"" + event + L"\", \"abook\": [" + elements + L"]}";
}
// The status is inserted without quotes so that the caller decides its JSON type: 1 gives a number
// and "\"1\"" a string. Nothing is escaped, so an id must not contain quotes or backslashes.
std::wstring Contact(const std::wstring& id, const std::wstring& status) {
    return L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + id + L" name\", \"status\": " + status + L"}";
}
// Gives id=status in cache order, so one comparison covers contents and order.
std::vector<std::wstring> Ids(const TUserCache& c) {
    std::vector<std::wstring> ids;
    for (int i = 0; i < c.Count(); ++i) ids.push_back(c.UserData(i).ID + L"=" + std::to_wstring(c.UserData(i).Status));
    return ids;
}
} // namespace

TEST(UserCache, IgnoresPayloadsThatAreNoAddressBook) {
    // Each entry spoils one thing: the syntax, the root type, the event name, the event's
    // presence, the type of the address book or its presence. The name with X appended shows that
    // a matching beginning is not enough.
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
        EXPECT_FALSE(cache.Update(payload)) << ToUtf8(payload);
        EXPECT_EQ(cache.Count(), 0) << ToUtf8(payload);
    }
    // The event name is compared without regard to letter case, unlike the ids and field names
    // tested further down.
    TUserCache upper;
    EXPECT_TRUE(upper.Update(Book(Contact(L"a", L"1"), L"ONABOOKUPDATE")));
    EXPECT_EQ(upper.Count(), 1);
    // An address book is one however many contacts it holds (the kiosk stops asking for it).
    EXPECT_TRUE(upper.Update(Book(L"")));
    // Neither the number nor the contact without a name and status can be merged, yet the payload
    // counts as an address book and the old entry stays.
    EXPECT_TRUE(upper.Update(Book(L"5, {\"peerId\": \"no name\"}")));
    EXPECT_EQ(upper.Count(), 1);
}

// The second payload lists b before a, but known contacts keep their places and take the new
// values; d is new and goes to the end. Status 7 is stored as it came. Contacts missing from the
// later payload, here c, are not removed.
TEST(UserCache, MergesInPlaceInOrderOfFirstArrival) {
    TUserCache cache;
    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0") + L"," + Contact(L"c", L"1")));
    cache.Update(Book(Contact(L"b", L"1") + L"," + Contact(L"a", L"0") + L"," + Contact(L"d", L"7")));
    EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"a=0", L"b=1", L"c=1", L"d=7"}));
    EXPECT_EQ(cache.UserData(1).DN, L"b name");
}

// A status is read as whole-number text, quoted or not: "1" gives 1, while "busy" and 1.0 give -1.
// Ids differ by letter case, so Case@x and case@x are two entries with a status of their own.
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
    // The incomplete element stands between two good ones, so stopping at it would lose b and
    // merging it would add a third entry.
    for (const auto& element : incomplete) {
        TUserCache cache;
        cache.Update(Book(Contact(L"a", L"1") + L"," + element + L"," + Contact(L"b", L"1")));
        EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"a=1", L"b=1"})) << ToUtf8(element);
    }
}

// An unknown id gives status -1 and a null pointer, which keeps it apart from b, a known contact
// with status 0.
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
    // Starting with some text shows that the report is appended and the caller's text is kept.
    std::wstring warning = L"W:";
    EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), L"");
    EXPECT_EQ(warning, L"W:Call random by AB: all users=0, online=0\r\nOnline users: \r\nNo available operators");

    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0") + L"," + Contact(L"c", L"1")));
    // Draw 1 is a place among the online users a and c, not in the whole list, where it would be
    // the offline b.
    random.draws = {1};
    warning.clear();
    EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), L"c");
    EXPECT_EQ(warning, L"Call random by AB: all users=3, online=2\r\nOnline users: a, c");
    EXPECT_EQ(random.asked.back(), 2);
    // Two picks, two reseeds: the count includes the pick from the empty cache, which had nobody
    // to choose.
    EXPECT_EQ(random.reseeds, 2);
}

// The real generator: every online entry is reachable, with frequencies near uniform.
TEST(UserCache, ClockSeededRandomIsUniform) {
    // The tick goes up by one at each reading, so the generator gets new seeds without depending
    // on real time and the result is the same in every run.
    std::uint64_t tick = 1000;
    ClockSeededRandom random([&] { return tick++; }); // deterministic "clock"
    TUserCache cache;
    cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"x", L"0") + L"," + Contact(L"b", L"1") + L"," +
                      Contact(L"c", L"1") + L"," + Contact(L"d", L"1")));
    std::map<std::wstring, int> hits;
    // Four online users share 40000 draws, so 10000 are expected for each and 1000 either way are
    // allowed. The standard deviation is about 87.
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        std::wstring w;
        ++hits[cache.GetRandomOnlineUser(w, random)];
    }
    // An empty result or the offline x would show up as an additional key, and a user who is never
    // picked as a missing one.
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
    // Chosen to tempt an index into mixing entries up: a@s and A@s differ by case alone, and "a@s
    // " by a trailing blank. All three must remain separate.
    const std::wstring pool[] = {L"a@s", L"A@s", L"b@s", L"c@t", L"a@s ", L"d", L"e@s", L"f@s"};
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        // A linear congruential generator; unsigned arithmetic wraps around by definition. The
        // shift drops the lowest bits, which repeat after short periods and would make small
        // remainders predictable.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    TUserCache cache;
    std::vector<Entry> model;
    for (int round = 0; round < 300; ++round) {
        // Clearing halfway checks that the index is emptied together with the list. A leftover
        // position would point to a wrong or absent entry once the ids come back.
        if (round == 150) {
            cache.Clear();
            model.clear();
        }
        std::wstring elements;
        // Between 0 and 11 contacts from a pool of eight ids, so empty payloads and repeats within
        // one payload both occur.
        const std::uint32_t count = next(12);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::wstring& id = pool[next(std::size(pool))];
            const std::wstring dn = L"dn" + std::to_wstring(next(100));
            const std::int32_t status = static_cast<std::int32_t>(next(3));
            if (!elements.empty()) elements += L",";
            elements += L"{\"peerId\": \"" + id + L"\", \"peerDn\": \"" + dn + L"\", \"status\": " +
                        std::to_wstring(status) + L"}";
            // The model is updated in the order in which the elements are written, so for an id
            // repeated in one payload the last values win and the first place is kept.
            auto known = std::find_if(model.begin(), model.end(), [&](const Entry& e) { return e.id == id; });
            if (known != model.end()) {
                known->dn = dn;
                known->status = status;
            } else {
                model.push_back({id, dn, status});
            }
        }
        cache.Update(Book(elements));

        // This stops the test on a mismatch, because the loop below uses the model's size to index
        // the cache.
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
                // Compares addresses and not contents: the lookup must lead to the very entry at
                // the model's position, which a stale or shifted index would not do.
                EXPECT_EQ(found, &cache.UserData(static_cast<int>(known - model.begin())));
            }
            EXPECT_EQ(cache.IsOnline(id), known != model.end() && known->status == 1);
        }
        ScriptedRandom random;
        const int onlineCount = cache.GetUserCountByStatus(TUserStatus::usOnline);
        // Tries every possible draw, so each online entry is reached by its own number.
        for (int n = 0; n < onlineCount; ++n) {
            random.draws = {n};
            std::wstring warning;
            // Starts at -1 so that the first online entry has number 0. The increment runs for
            // online entries alone, because the status test before it ends the condition early.
            int seen = -1;
            std::wstring expected;
            // The pick returns the id trimmed, so for "a@s " the expected text is "a@s" although
            // the cache stores the blank.
            for (const Entry& e : model)
                if (e.status == 1 && ++seen == n) expected = TrimControl(e.id);
            EXPECT_EQ(cache.GetRandomOnlineUser(warning, random), expected);
        }
    }
}

namespace {
// Both overloads write id|dn|status, which makes cache and model directly comparable.
std::vector<std::wstring> Entries(const TUserCache& c) {
    std::vector<std::wstring> out;
    for (int i = 0; i < c.Count(); ++i)
        out.push_back(c.UserData(i).ID + L"|" + c.UserData(i).DN + L"|" + std::to_wstring(c.UserData(i).Status));
    return out;
}
std::vector<std::wstring> Entries(const std::vector<ModelContact>& list) {
    std::vector<std::wstring> out;
    for (const ModelContact& e : list) out.push_back(e.id + L"|" + e.dn + L"|" + std::to_wstring(e.status));
    return out;
}

// A payload merged into a fresh cache must give what the document model reads from it.
void ExpectAgreesWithTheModel(const std::wstring& payload) {
    TUserCache cache;
    const bool merged = cache.Update(payload);
    const auto contacts = ModelContacts(payload);
    // When the model finds no address book the list stays empty, so the comparison below also
    // demands that a refused payload left nothing behind.
    std::vector<ModelContact> list;
    if (contacts) ModelMerge(list, *contacts);
    EXPECT_EQ(merged, contacts.has_value()) << ToUtf8(payload); // an address book, however many contacts
    EXPECT_EQ(Entries(cache), Entries(list)) << ToUtf8(payload);
}

struct ParseCase {
    const char* what;
    std::wstring payload;
    // Empty when nothing is to be merged, whether the payload is refused or its address book has
    // no contacts.
    std::vector<std::wstring> entries; // "id|dn|status" after merging into an empty cache
};

// A bare member without braces, so a case can place it before, after or beside others. It is
// defined ahead of the table because the table's strings are built from it during start-up.
const std::wstring kEv = LR"("event": "onAbookUpdate")";

// The first occurrence of a field counts even if it is unusable: with "peerId": {} followed by
// "peerId": "c" the id is empty text and c is ignored. In the same way a first "abook" of null
// hides the array after it. Status values must fit 32 bits, so 2147483647 is kept and 2147483648
// becomes -1; -0 reads as 0, and 1e2 as -1 because it is not written as a whole number. Several
// cases put the mistake after complete contacts, to show that those are not merged either.
const ParseCase kParseCases[] = {
    {"members nested in a contact are not its own",
     L"{" + kEv + LR"(, "abook": [{"x": {"peerId": "in", "status": 5}, "peerId": "a", "y": [{"peerDn": "no"}],
        "peerDn": "A", "z": {"q": [{"status": 9}]}, "status": 1}]})",
     {L"a|A|1"}},
    {"an object or array as a field reads as empty text",
     L"{" + kEv + LR"(, "abook": [{"peerId": {"peerId": "x"}, "peerDn": ["A"], "status": 1},
        {"peerId": "b", "peerDn": "B", "status": {}}, {"peerId": "c", "peerDn": "C", "status": []}]})",
     {L"||1", L"b|B|-1", L"c|C|-1"}},
    {"the first of repeated fields counts",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerId": "b", "peerDn": "A", "status": 1, "peerDn": "X",
        "status": 0}, {"status": 0, "peerId": {}, "peerId": "c", "peerDn": "C"}]})",
     {L"a|A|1", L"|C|0"}},
    {"field names are exact, escapes in names are read",
     L"{" + kEv + LR"(, "abook": [{"PeerId": "u", "peerid": "l", "peer\u0049d": "e", "peerDn": "E", "status": 1},
        {"peerId ": "s", "peerId": "t", "peerDn": "T", "status": 0}]})",
     {L"e|E|1", L"t|T|0"}},
    {"non-string values read as their text",
     L"{" + kEv + LR"(, "abook": [{"peerId": 5, "peerDn": true, "status": null},
        {"peerId": -3, "peerDn": false, "status": 1.5}, {"peerId": 18446744073709551615, "peerDn": null, "status": 1e2},
        {"peerId": 1.50, "peerDn": 99999999999999999999, "status": -0}, {"peerId": "-0", "peerDn": "", "status": true}]})",
     {L"5|true|-1", L"-3|false|-1", L"18446744073709551615|null|-1", L"1.50|99999999999999999999|0", L"-0||-1"}},
    {"status text and range",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "", "status": "+1"}, {"peerId": "b", "peerDn": "", "status": " 1"},
        {"peerId": "c", "peerDn": "", "status": 2147483647}, {"peerId": "d", "peerDn": "", "status": 2147483648},
        {"peerId": "e", "peerDn": "", "status": -2147483648}, {"peerId": "f", "peerDn": "", "status": "-2147483649"},
        {"peerId": "g", "peerDn": "", "status": "0000000000001"}, {"peerId": "h", "peerDn": "", "status": ""},
        {"peerId": "i", "peerDn": "", "status": "-"}, {"peerId": "j", "peerDn": "", "status": -9223372036854775808}]})",
     {L"a||1", L"b||-1", L"c||2147483647", L"d||-1", L"e||-2147483648", L"f||-1", L"g||1", L"h||-1", L"i||-1", L"j||-1"}},
    {"escapes and characters beyond ASCII in names",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a\"b\\c\/d", "peerDn": "\u00e9t\u00e9 \ud83d\ude00 \t\n", "status": 1},
        {"peerId": "zw\u0000x", "peerDn": ")" + std::wstring(L"\u00e9\u4e2d") + LR"(", "status": 0}]})",
     {L"a\"b\\c/d|\u00e9t\u00e9 " + std::wstring(L"\U0001F600") + L" \t\n|1", std::wstring(L"zw\0x", 4) + L"|\u00e9\u4e2d|0"}},
    {"the event may follow the address book",
     LR"({"abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "event": "onabookupdate"})", {L"a|A|1"}},
    {"the first event decides",
     LR"({"event": "other", "abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "event": "onAbookUpdate"})", {}},
    {"a later event does not undo the first",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "event": "other"})", {L"a|A|1"}},
    {"an event that is an object is no event",
     LR"({"event": {"event": "onAbookUpdate"}, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]})", {}},
    {"only the top-level event counts",
     LR"({"x": {"event": "onAbookUpdate"}, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]})", {}},
    {"the first address book decides",
     L"{" + kEv + LR"(, "abook": null, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]})", {}},
    {"a second address book is passed over",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "abook": [{"peerId": "b", "peerDn": "B", "status": 1}]})",
     {L"a|A|1"}},
    {"an address book nested elsewhere is not the one",
     L"{" + kEv + LR"(, "x": {"abook": [{"peerId": "n", "peerDn": "N", "status": 1}]}, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]})",
     {L"a|A|1"}},
    {"contacts inside nested arrays are not contacts",
     L"{" + kEv + LR"(, "abook": [[{"peerId": "n", "peerDn": "N", "status": 1}], {"peerId": "a", "peerDn": "A", "status": 1},
        [], 7, "s", {}, {"peerId": "b", "peerDn": "B"}]})",
     {L"a|A|1"}},
    {"repeats inside one payload merge in place",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}, {"peerId": "b", "peerDn": "B", "status": 1},
        {"peerId": "a", "peerDn": "A2", "status": 0}]})",
     {L"a|A2|0", L"b|B|1"}},
    {"an empty address book merges nothing", L"{" + kEv + LR"(, "abook": []})", {}},
    {"not an object", LR"([{"event": "onAbookUpdate", "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]}])", {}},
    {"a scalar", LR"("onAbookUpdate")", {}},
    {"text after the object",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]} x)", {}},
    {"two objects", L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]}{})", {}},
    {"a trailing comma", L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1},]})", {}},
    {"a comment", L"{" + kEv + LR"(, /* c */ "abook": [{"peerId": "a", "peerDn": "A", "status": 1}]})", {}},
    {"a bad escape after the contacts",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "x": "\q"})", {}},
    {"a raw control character after the contacts",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a", "peerDn": "A", "status": 1}], "x": ")" + std::wstring(1, L'\x01') + L"\"}",
     {}},
    {"a lone surrogate becomes a replacement character",
     L"{" + kEv + LR"(, "abook": [{"peerId": "a)" + std::wstring(1, static_cast<wchar_t>(0xD800)) +
         LR"(", "peerDn": "A", "status": 1}]})",
     {L"a\uFFFD|A|1"}},
};
} // namespace

// Each rule of reading a payload, checked against a written-out result and against the document
// model; and every truncation of each merged payload, which is no JSON and so merges nothing.
TEST(UserCache, ParseRules) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.what);
        TUserCache cache;
        // An address book is one however many contacts it held: the empty one is the only such row.
        EXPECT_EQ(cache.Update(c.payload), !c.entries.empty() || c.payload == L"{" + kEv + LR"(, "abook": []})");
        EXPECT_EQ(Entries(cache), c.entries);
        ExpectAgreesWithTheModel(c.payload);
        // With " x" cut off the end, for instance, the case with text after the object turns into
        // a complete payload.
        if (c.entries.empty()) continue; // a prefix of a refused text may well be valid
        // Stops before the full length, so the whole payload is left out. Every cut gets a fresh
        // cache, and a single contact merged too early makes the count differ from 0.
        for (size_t n = 0; n < c.payload.size(); ++n) {
            TUserCache cut;
            cut.Update(c.payload.substr(0, n));
            ASSERT_EQ(cut.Count(), 0) << "first " << n << " characters";
        }
    }
}

// A payload that does not parse leaves an existing address book exactly as it was.
TEST(UserCache, InvalidPayloadKeepsTheAddressBook) {
    TUserCache cache;
    ASSERT_TRUE(cache.Update(Book(Contact(L"a", L"1") + L"," + Contact(L"b", L"0"))));
    // All three would turn a to 0, and two would add c, if contacts were merged while reading. The
    // mistakes are a comma after the object, a number with a leading zero in the last contact, and
    // a cut inside the first contact. The changes must therefore wait until the whole text has
    // proved valid.
    const std::wstring broken[] = {
        Book(Contact(L"a", L"0") + L"," + Contact(L"c", L"1")) + L",",
        Book(Contact(L"a", L"0") + L"," + Contact(L"c", L"1") + L", {\"peerId\": \"x\", \"peerDn\": \"x\", \"status\": 01}"),
        Book(Contact(L"a", L"0")).substr(0, 60),
    };
    for (const auto& payload : broken) {
        EXPECT_FALSE(cache.Update(payload)) << ToUtf8(payload);
        EXPECT_EQ(Ids(cache), (std::vector<std::wstring>{L"a=1", L"b=0"})) << ToUtf8(payload);
    }
}

// Nesting is refused beyond 256 open objects and arrays, as the document parser refuses it.
TEST(UserCache, NestingLimit) {
    for (int depth : {254, 255, 256, 257}) {
        // The root object and the member's own array count too: depth + 2 open at the innermost.
        const std::wstring deep = std::wstring(static_cast<size_t>(depth), L'[') + std::wstring(static_cast<size_t>(depth), L']');
        // The deep member follows the address book, so contact a has been read by the time the
        // limit is met, and it still must not be merged.
        const std::wstring payload = L"{" + kEv + L", \"abook\": [" + Contact(L"a", L"1") + L"], \"deep\": [" + deep + L"]}";
        TUserCache cache;
        // Only depth 254 passes, with 256 levels open; 255 opens 257 and is refused.
        EXPECT_EQ(cache.Update(payload), depth + 2 <= 256) << depth;
        ExpectAgreesWithTheModel(payload);
    }
}

// Random edits of valid payloads (characters that matter to JSON removed, doubled or swapped in)
// must be read exactly as the document model reads them.
TEST(UserCache, EditedPayloadsAgreeWithTheModel) {
    // The seeds are picked by position, so inserting a row into the table changes which cases are
    // edited. Number 12 is valid JSON that merges nothing; the others merge contacts.
    const std::wstring seeds[] = {
        kParseCases[0].payload, kParseCases[1].payload, kParseCases[2].payload, kParseCases[4].payload,
        kParseCases[7].payload, kParseCases[12].payload, kParseCases[15].payload,
    };
    // Brackets, separators, quotes and the backslash alter the structure, digits, signs and
    // exponent letters the numbers, and the remaining letters the literals and escapes.
    const std::wstring alphabet = L"{}[],:\" \\0-1eE.abktnulfr";
    std::uint32_t seed = 777;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 3000; ++round) {
        std::wstring payload = seeds[next(std::size(seeds))];
        // One to three edits. The seeds are much longer than that, so the payload cannot become
        // empty and the remainder below has no zero divisor.
        for (std::uint32_t edits = 1 + next(3); edits > 0; --edits) {
            const size_t at = next(static_cast<std::uint32_t>(payload.size()));
            // Erase, insert or overwrite one character. Many results are no longer valid JSON and
            // some still are, so refusal and acceptance are both compared with the model.
            switch (next(3)) {
            case 0: payload.erase(at, 1); break;
            case 1: payload.insert(at, 1, alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]); break;
            default: payload[at] = alphabet[next(static_cast<std::uint32_t>(alphabet.size()))]; break;
            }
        }
        ExpectAgreesWithTheModel(payload);
        // The checks inside the helper do not stop this loop, so without the break one
        // disagreement could be buried under thousands of rounds.
        if (HasFailure()) break; // the first disagreement is the one to read
    }
}
