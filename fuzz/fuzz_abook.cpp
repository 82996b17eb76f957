// The address-book merge: two payloads in a row, then every query of the operator selection.
#include "fuzz_input.h"
#include "random.h"
#include "text.h"
#include "user_cache.h"

namespace {
struct FixedRandom : kiosk::IRandom {
    int n = 0;
    void Reseed() override {}
    int Below(int count) override { return count > 0 ? n % count : 0; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    kiosk::TUserCache cache;
    FixedRandom random;
    random.n = in.ConsumeIntegral<std::uint8_t>();
    const std::wstring first = kiosk::FromUtf8(in.ConsumeRandomLengthString(4096));
    cache.Update(first);
    cache.Update(kiosk::fuzz::Utf8Rest(in));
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
