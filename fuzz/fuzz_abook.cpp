// The address-book merge: two payloads in a row, each merged exactly as the document model reads
// it, then every query of the operator selection.
#include "abook_model.h"
#include "fuzz_input.h"
#include "base/random.h"
#include "base/text.h"
#include "kiosk/user_cache.h"

namespace {
struct FixedRandom : kiosk::IRandom {
    int n = 0;
    void Reseed() override {}
    int Below(int count) override { return count > 0 ? n % count : 0; }
};

// Merges one payload into the cache and into the model's list; both must agree.
void MergeBoth(kiosk::TUserCache& cache, std::vector<kiosk::test::ModelContact>& list, const std::wstring& payload) {
    const bool merged = cache.Update(payload);
    const auto contacts = kiosk::test::ModelContacts(payload);
    if (merged != contacts.has_value()) __builtin_trap(); // an address book, however many contacts
    if (contacts) kiosk::test::ModelMerge(list, *contacts);
    if (cache.Count() != static_cast<int>(list.size())) __builtin_trap();
    for (size_t i = 0; i < list.size(); ++i) {
        const kiosk::TUserData& d = cache.UserData(static_cast<int>(i));
        if (d.ID != list[i].id || d.DN != list[i].dn || d.Status != list[i].status) __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    kiosk::TUserCache cache;
    FixedRandom random;
    random.n = in.ConsumeIntegral<std::uint8_t>();
    std::vector<kiosk::test::ModelContact> list;
    MergeBoth(cache, list, kiosk::FromUtf8(in.ConsumeRandomLengthString(4096)));
    MergeBoth(cache, list, kiosk::fuzz::Utf8Rest(in));
    // Identifiers stay unique whatever the payloads held.
    for (int i = 0; i < cache.Count(); ++i)
        for (int j = i + 1; j < cache.Count(); ++j)
            if (cache.UserData(i).ID == cache.UserData(j).ID) __builtin_trap();
    const int online = cache.GetUserCountByStatus(kiosk::TUserStatus::usOnline);
    std::wstring warning;
    const std::wstring chosen = cache.GetRandomOnlineUser(warning, random);
    if (online == 0 && !chosen.empty()) __builtin_trap();
    cache.GetUserByStatusComaText(kiosk::TUserStatus::usOnline);
    return 0;
}
