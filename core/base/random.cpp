#include "base/random.h"

#include <chrono>

namespace kiosk {

ClockSeededRandom::ClockSeededRandom(std::function<std::uint64_t()> clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] {
            return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        };
    }
    Reseed();
}

void ClockSeededRandom::Reseed() {
    // Spread the clock's bits over the whole state so that close seeds give unrelated draws.
    const std::uint64_t t = clock_();
    std::seed_seq seq{static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t >> 32)};
    engine_.seed(seq);
}

int ClockSeededRandom::Below(int count) {
    std::uniform_int_distribution<int> pick(0, count - 1);
    return pick(engine_);
}

} // namespace kiosk
