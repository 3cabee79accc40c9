#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace nomeva {

class Random {
public:
    virtual ~Random() = default;
    // Uniform integer in [0, bound); bound 0 yields 0.
    virtual std::uint64_t below(std::uint64_t bound) = 0;
};

class SystemRandom final : public Random {
public:
    SystemRandom();
    explicit SystemRandom(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t below(std::uint64_t bound) override;

private:
    std::mt19937_64 engine_;
};

// Fisher-Yates, so every order is equally likely for a uniform source.
template <typename T>
void shuffleInPlace(std::vector<T>& items, Random& random)
{
    for (std::size_t i = items.size(); i > 1; --i) {
        const auto j = static_cast<std::size_t>(random.below(i));
        std::swap(items[i - 1], items[j]);
    }
}

template <typename T>
std::vector<T> shuffled(std::vector<T> items, Random& random)
{
    shuffleInPlace(items, random);
    return items;
}

} // namespace nomeva
