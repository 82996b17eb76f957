#pragma once
// The kiosk's pseudo-random source: a Mersenne twister reseeded from a clock before each choice.
#include <cstdint>
#include <functional>
#include <random>


namespace kiosk {

// Pseudo-random source, reseeded from the clock before each choice.
class IRandom {
public:
    virtual ~IRandom() = default;
    virtual void Reseed() = 0;
    // Uniform over 0 .. count - 1; count > 0.
    virtual int Below(int count) = 0;
};

class ClockSeededRandom : public IRandom {
public:
    // `clock` gives the seed; by default the system clock's ticks.
    explicit ClockSeededRandom(std::function<std::uint64_t()> clock = {});
    void Reseed() override;
    int Below(int count) override;

private:
    std::function<std::uint64_t()> clock_;
    std::mt19937_64 engine_;
};

} // namespace kiosk
